/*
 * Parses JSON by recursive descent and turns UTF-8 back into code page 437. ParseJson runs a
 * Parser over the text; Value picks the kind from the next character and calls Array or Object,
 * which call Value again for what they contain. All of them advance one shared position, at_, and
 * a syntax error throws from Fail with that position, so no level has to pass errors up. ParseJson
 * catches the exception and hands back its message with a Null value.
 */
#include "tests/support/json.h"

#include <cstdlib>
#include <stdexcept>

#include "tests/support/board.h"

namespace zephr::test {

namespace {

class Parser {
  public:
    explicit Parser(const std::string& text) : text_(text) {}

    Json Whole() {
        Json value = Value();
        Blanks();
        if (at_ != text_.size()) Fail("text after the value");
        return value;
    }

  private:
    [[noreturn]] void Fail(const std::string& why) {
        throw std::runtime_error(why + " at byte " + std::to_string(at_));
    }
    // The '\0' at the end matches no token, so callers may look ahead without a bounds check. A
    // real zero byte looks the same, which is why Whole and String compare at_ with the size
    // instead.
    char Peek() { return at_ < text_.size() ? text_[at_] : '\0'; }
    void Expect(char c) {
        if (Peek() != c) Fail(std::string("expected '") + c + "'");
        ++at_;
    }
    void Blanks() {
        while (at_ < text_.size() &&
               (Peek() == ' ' || Peek() == '\n' || Peek() == '\r' || Peek() == '\t'))
            ++at_;
    }
    // Moves at_ only on a match, so Value can try one word after another from the same place.
    bool Word(const char* word) {
        std::string w(word);
        if (text_.compare(at_, w.size(), w) != 0) return false;
        at_ += w.size();
        return true;
    }

    Json Value() {
        Blanks();
        Json v;
        char c = Peek();
        if (c == '{') return Object();
        if (c == '[') return Array();
        if (c == '"') {
            v.kind = Json::Kind::String;
            v.text = String();
        } else if (Word("true") || Word("false")) {
            v.kind = Json::Kind::Boolean;
            // The word is already consumed, so its last two letters tell which it was: "true" ends
            // in "ue", "false" in "se".
            v.boolean = text_[at_ - 1] == 'e' && text_[at_ - 2] == 'u';
        } else if (Word("null")) {
            v.kind = Json::Kind::Null;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            v.kind = Json::Kind::Number;
            v.number = Number();
        } else {
            Fail("no value");
        }
        return v;
    }

    double Number() {
        size_t start = at_;
        if (Peek() == '-') ++at_;
        // A leading zero stands alone: in "01" the number ends after the 0, and the caller then
        // fails on the 1.
        if (Peek() == '0') {
            ++at_;
        } else {
            if (Peek() < '1' || Peek() > '9') Fail("bad number");
            while (Peek() >= '0' && Peek() <= '9') ++at_;
        }
        if (Peek() == '.') {
            ++at_;
            if (Peek() < '0' || Peek() > '9') Fail("bad fraction");
            while (Peek() >= '0' && Peek() <= '9') ++at_;
        }
        if (Peek() == 'e' || Peek() == 'E') {
            ++at_;
            if (Peek() == '+' || Peek() == '-') ++at_;
            if (Peek() < '0' || Peek() > '9') Fail("bad exponent");
            while (Peek() >= '0' && Peek() <= '9') ++at_;
        }
        return std::strtod(text_.substr(start, at_ - start).c_str(), nullptr);
    }

    // The point comes from four hex digits, so it is at most 0xFFFF and three bytes are enough.
    // For example, 0xE9 becomes C3 A9 and 0x20AC becomes E2 82 AC.
    void PutUtf8(std::string& out, unsigned point) {
        if (point < 0x80) {
            out += static_cast<char>(point);
        } else if (point < 0x800) {
            out += static_cast<char>(0xC0 | (point >> 6));
            out += static_cast<char>(0x80 | (point & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (point >> 12));
            out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (point & 0x3F));
        }
    }

    // One UTF-8 sequence copied, checked for its form (no surrogates, no 4-byte forms here).
    void CopyUtf8(std::string& out) {
        unsigned char lead = static_cast<unsigned char>(text_[at_]);
        // C0 and C1 are refused because they could only begin overlong forms of ASCII, and 80 to
        // BF because they are continuation bytes.
        int more = lead >= 0xE0 && lead < 0xF0 ? 2 : lead >= 0xC2 && lead < 0xE0 ? 1 : -1;
        if (more < 0) Fail("bad UTF-8 lead byte");
        for (int i = 1; i <= more; ++i)
            if (at_ + i >= text_.size() ||
                (static_cast<unsigned char>(text_[at_ + i]) & 0xC0) != 0x80)
                Fail("bad UTF-8 sequence");
        out += text_.substr(at_, static_cast<size_t>(more) + 1);
        at_ += static_cast<size_t>(more) + 1;
    }

    std::string String() {
        Expect('"');
        std::string out;
        for (;;) {
            if (at_ >= text_.size()) Fail("unterminated string");
            unsigned char c = static_cast<unsigned char>(text_[at_]);
            if (c == '"') break;
            if (c < 0x20) Fail("raw control byte in a string");
            if (c >= 0x80) {
                CopyUtf8(out);
                continue;
            }
            // Steps over the character first, so that after a backslash Peek gives the escape
            // letter. Multi-byte sequences were handled above, where CopyUtf8 moves at_ itself.
            ++at_;
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            char e = Peek();
            // If the text ends after the backslash, e is '\0' and the default case fails before
            // at_ is used to read again.
            ++at_;
            switch (e) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    if (at_ + 4 > text_.size()) Fail("short \\u escape");
                    std::string hex = text_.substr(at_, 4);
                    // The check must come before stoul, which would also take leading blanks, a
                    // sign or a "0x" prefix, or stop early at a bad digit.
                    if (hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
                        Fail("bad \\u escape");
                    at_ += 4;
                    PutUtf8(out, static_cast<unsigned>(std::stoul(hex, nullptr, 16)));
                    break;
                }
                default:
                    Fail("bad escape");
            }
        }
        ++at_;
        return out;
    }

    Json Array() {
        Json v;
        v.kind = Json::Kind::Array;
        Expect('[');
        Blanks();
        // The comma operator steps past the bracket and then yields v.
        if (Peek() == ']') return ++at_, v;
        for (;;) {
            v.items.push_back(Value());
            Blanks();
            if (Peek() == ']') return ++at_, v;
            // After a comma the loop goes straight to Value, so "[1,]" fails with "no value" at
            // the bracket.
            Expect(',');
        }
    }

    Json Object() {
        Json v;
        v.kind = Json::Kind::Object;
        Expect('{');
        Blanks();
        if (Peek() == '}') return ++at_, v;
        for (;;) {
            Blanks();
            std::string key = String();
            // Refusing a repeated key keeps order and members in step: each key is in both exactly
            // once.
            if (v.members.count(key)) Fail("key \"" + key + "\" twice");
            Blanks();
            Expect(':');
            v.members[key] = Value();
            v.order.push_back(key);
            Blanks();
            if (Peek() == '}') return ++at_, v;
            Expect(',');
        }
    }

    // Only a reference is kept, so the text must outlive the parser; in ParseJson it does.
    const std::string& text_;
    size_t at_ = 0;
};

}  // namespace

const Json& Json::operator[](const std::string& key) const {
    // A static, so the returned reference stays valid and lookups can be chained: with "a"
    // missing, doc["a"]["b"] is Null too.
    static const Json kNull;
    auto found = members.find(key);
    return found == members.end() ? kNull : found->second;
}

Json ParseJson(const std::string& text, std::string* error) {
    // error must not be null. It is empty after success, which tells a parsed null from the Null
    // returned on failure.
    error->clear();
    try {
        return Parser(text).Whole();
    } catch (const std::exception& e) {
        *error = e.what();
        return Json{};
    }
}

std::string Utf8ToCp437(const std::string& utf8) {
    // Built once, on the first call, by running Cp437ToUtf8 over each byte from 0x80 to 0xFF and
    // swapping key and value.
    static const std::map<std::string, char> kBack = [] {
        std::map<std::string, char> back;
        for (int b = 0x80; b <= 0xFF; ++b)
            back[Cp437ToUtf8(std::string(1, static_cast<char>(b)))] = static_cast<char>(b);
        return back;
    }();
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        unsigned char lead = static_cast<unsigned char>(utf8[i]);
        // The lead byte alone gives the length, with no check of what follows. A sequence cut off
        // at the end gives a shorter substr, and i then passes the size and ends the loop.
        size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : 3;
        std::string one = utf8.substr(i, length);
        auto found = kBack.find(one);
        // ASCII is copied as it is; a longer sequence without an entry in the table becomes "?".
        out += length == 1 ? one : found != kBack.end() ? std::string(1, found->second) : "?";
        i += length;
    }
    return out;
}

}  // namespace zephr::test
