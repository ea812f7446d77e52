# The DOSBox conf of the DOS runs, for sourcing: the tests' runner
# (run-in-dosbox.sh) and the DOS bench (bench/dos/run.sh). 4 MB, no sound,
# no XMS, EMS or UMB, so that DOS leaves the program the conventional memory
# a plain DOS machine has. It has no [autoexec]: its commands would run
# before ours.
# Usage: dosbox_conf CORE CYCLES   (auto max for the tests, normal "fixed N" for the bench)
dosbox_conf() {
    cat <<CONF
[sdl]
usescancodes=false
[dosbox]
memsize=4
[cpu]
core=$1
cputype=auto
cycles=$2
[mixer]
nosound=true
[speaker]
pcspeaker=false
tandy=off
disney=false
[sblaster]
sbtype=none
[gus]
gus=false
[midi]
mpu401=none
mididevice=none
[dos]
xms=false
ems=false
umb=false
CONF
}
