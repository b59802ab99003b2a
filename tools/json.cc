#include "tools/json.h"

namespace kelvanis {

namespace {

// Single-use: pos_ only moves forward, and error_ must point to a string that outlives the parse.
class Parser {
 public:
  Parser(std::string_view text, std::string* error) : text_(text), error_(error) {}

  bool Object(std::map<std::string, JsonValue>* members) {
    SkipSpace();
    if (!Take('{')) return Fail("expected '{'");
    SkipSpace();
    if (!Take('}')) {
      for (;;) {
        SkipSpace();
        std::string name;
        // String sets its own message on failure, so the false is passed up unchanged.
        if (!String(&name)) return false;
        SkipSpace();
        if (!Take(':')) return Fail("expected ':' after \"" + name + "\"");
        SkipSpace();
        JsonValue value;
        // Value has already written its cause to *error_; the name is put in front of it, giving
        // for example: member "id": expected a string or a number.
        if (!Value(&value)) return Fail("member \"" + name + "\": " + *error_);
        // emplace keeps the first value on a duplicate name, and the whole line is refused instead
        // of silently picking one.
        if (!members->emplace(name, value).second) return Fail("member \"" + name + "\" twice");
        SkipSpace();
        if (Take('}')) break;
        if (!Take(',')) return Fail("expected ',' or '}'");
      }
    }
    SkipSpace();
    // Trailing spaces were skipped just above, so only non-space text after the closing brace
    // fails.
    if (pos_ != text_.size()) return Fail("text after the object");
    return true;
  }

 private:
  bool Fail(const std::string& cause) {
    *error_ = cause;
    return false;
  }

  void SkipSpace() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                   text_[pos_] == '\r' || text_[pos_] == '\n')) {
      ++pos_;
    }
  }

  bool Take(char c) {
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  bool Value(JsonValue* value) {
    if (pos_ < text_.size() && text_[pos_] == '"') {
      value->is_string = true;
      return String(&value->text);
    }
    // A number is checked against JSON's shape (optional minus, digits, optional fraction,
    // optional exponent) but kept as its literal text, so "1.5e3" stays that string and no digits
    // are lost to conversion.
    size_t start = pos_;
    Take('-');
    size_t digits = pos_;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
    if (pos_ == digits) return Fail("expected a string or a number");
    if (Take('.')) {
      size_t fraction = pos_;
      while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
      if (pos_ == fraction) return Fail("malformed number");
    }
    if (Take('e') || Take('E')) {
      // Takes at most one sign: '+' when present, else an optional '-'.
      if (!Take('+')) Take('-');
      size_t exponent = pos_;
      while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
      if (pos_ == exponent) return Fail("malformed number");
    }
    value->is_string = false;
    value->text = std::string(text_.substr(start, pos_ - start));
    return true;
  }

  bool Hex4(unsigned* unit) {
    if (text_.size() - pos_ < 4) return Fail("short \\u escape");
    *unit = 0;
    for (int i = 0; i < 4; ++i) {
      char c = text_[pos_++];
      unsigned digit;
      if (c >= '0' && c <= '9') {
        digit = static_cast<unsigned>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        digit = static_cast<unsigned>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        digit = static_cast<unsigned>(c - 'A' + 10);
      } else {
        return Fail("bad \\u escape");
      }
      *unit = *unit * 16 + digit;
    }
    return true;
  }

  // Writes a code point as one to four UTF-8 bytes by range; é (0xE9) takes the two-byte branch as
  // C3 A9, and the surrogate-pair results above 0xFFFF take the four-byte one.
  static void AppendUtf8(std::string* out, unsigned code) {
    if (code < 0x80) {
      *out += static_cast<char>(code);
    } else if (code < 0x800) {
      *out += static_cast<char>(0xC0 | (code >> 6));
      *out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      *out += static_cast<char>(0xE0 | (code >> 12));
      *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      *out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      *out += static_cast<char>(0xF0 | (code >> 18));
      *out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      *out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  bool String(std::string* out) {
    if (!Take('"')) return Fail("expected '\"'");
    for (;;) {
      if (pos_ >= text_.size()) return Fail("unterminated string");
      char c = text_[pos_++];
      if (c == '"') return true;
      // JSON requires bytes below 0x20 to be escaped, so a raw tab or newline inside quotes is
      // refused.
      if (static_cast<unsigned char>(c) < 0x20) return Fail("control character in a string");
      // Bytes of 0x80 and above are copied as they come; String does not check them as UTF-8.
      if (c != '\\') {
        *out += c;
        continue;
      }
      if (pos_ >= text_.size()) return Fail("unterminated string");
      char e = text_[pos_++];
      switch (e) {
        case '"':
          *out += '"';
          break;
        case '\\':
          *out += '\\';
          break;
        case '/':
          *out += '/';
          break;
        case 'b':
          *out += '\b';
          break;
        case 'f':
          *out += '\f';
          break;
        case 'n':
          *out += '\n';
          break;
        case 'r':
          *out += '\r';
          break;
        case 't':
          *out += '\t';
          break;
        case 'u': {
          unsigned unit;
          if (!Hex4(&unit)) return false;
          // A low surrogate is only accepted straight after a high one, in the branch below.
          if (unit >= 0xDC00 && unit <= 0xDFFF) return Fail("lone surrogate in a string");
          if (unit >= 0xD800 && unit <= 0xDBFF) {
            unsigned low;
            if (!Take('\\') || !Take('u') || !Hex4(&low) || low < 0xDC00 || low > 0xDFFF) {
              return Fail("lone surrogate in a string");
            }
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
          }
          AppendUtf8(out, unit);
          break;
        }
        default:
          return Fail("bad escape in a string");
      }
    }
  }

  std::string_view text_;
  std::string* error_;
  size_t pos_ = 0;
};

}  // namespace

bool ParseFlatObject(std::string_view line, std::map<std::string, JsonValue>* members,
                     std::string* error) {
  // Cleared first so a map reused across lines holds only this line's members; after a failure it
  // holds the members read before it.
  members->clear();
  return Parser(line, error).Object(members);
}

}  // namespace kelvanis
