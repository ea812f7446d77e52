// Helpers for the in-process tests of the app folder.
#pragma once

#include "tests/support/in_board.h"
