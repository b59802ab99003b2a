#include "site/field_count.h"

#include "codec/sjis.h"

namespace kelvanis {

namespace {

// The script around the table of sizes.
constexpr char kScriptStart[] = R"JS((function () {
  "use strict";

  // Two bits a character below U+10000: 1 or 2 stored bytes, 0 for a
  // character written as a reference.
  var sizes = atob(")JS";

constexpr char kScriptEnd[] = R"JS(");

  function charBytes(code) {
    if (code >= 0xd800 && code <= 0xdfff) code = 0xfffd;  // sent as U+FFFD
    if (code < 0x10000) {
      var size = (sizes.charCodeAt(code >> 2) >> ((code & 3) * 2)) & 3;
      if (size) return size;
    }
    return String(code).length + 3;  // &#N;
  }

  // The bytes `text` takes as stored; a text area sends a line break as CR LF.
  function storedBytes(text, multiline) {
    var bytes = 0;
    for (var i = 0; i < text.length; i++) {
      var code = text.charCodeAt(i);
      if (code >= 0xd800 && code <= 0xdbff && i + 1 < text.length) {
        var low = text.charCodeAt(i + 1);
        if (low >= 0xdc00 && low <= 0xdfff) {
          code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
          i++;
        }
      }
      bytes += code === 10 && multiline ? 2 : charBytes(code);
    }
    return bytes;
  }

  function label(field) {
    var row = field.closest("tr");
    var th = row && row.querySelector("th");
    return th ? th.textContent : field.name;
  }

  function setUp(form) {
    var limit = Number(form.getAttribute("data-limit"));
    var fields = [];
    form.querySelectorAll("input[type=text], textarea").forEach(function (field) {
      var counter = document.createElement("div");
      counter.className = "bytecount";
      field.insertAdjacentElement("afterend", counter);
      var entry = { field: field, counter: counter, bytes: 0 };
      var update = function () {
        entry.bytes = storedBytes(field.value, field.tagName === "TEXTAREA");
        var over = entry.bytes > limit;
        counter.classList.toggle("over", over);
        counter.textContent =
          entry.bytes + " / " + limit + " バイト" +
          (over ? "：" + limit + " バイトを超えた分は保存されません" : "");
      };
      field.addEventListener("input", update);
      update();
      fields.push(entry);
    });
    form.addEventListener("submit", function (event) {
      var over = fields.filter(function (entry) {
        return entry.bytes > limit;
      });
      if (over.length === 0) return;
      var lines = over.map(function (entry) {
        return "・" + label(entry.field) + "：" + entry.bytes + " バイト";
      });
      var message =
        "次の項目が " + limit + " バイトを超えています。超えた分は保存されません。\n" +
        lines.join("\n") + "\n\nこのまま保存しますか？";
      if (!window.confirm(message)) {
        event.preventDefault();
        over[0].field.focus();
      }
    });
  }

  document.querySelectorAll("form[data-limit]").forEach(setUp);
})();
)JS";

std::string Base64(const std::string& bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    unsigned value = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) value |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) value |= static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[value >> 18 & 63];
    out += kDigits[value >> 12 & 63];
    out += i + 1 < bytes.size() ? kDigits[value >> 6 & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[value & 63] : '=';
  }
  return out;
}

}  // namespace

std::string FieldCountScript() {
  std::string sizes(0x10000 / 4, '\0');
  for (char32_t code = 1; code < 0x10000; ++code) {
    const size_t size = code >= 0xD800 && code <= 0xDFFF ? 0 : StoredSize(code);
    if (size <= 2) sizes[code >> 2] = static_cast<char>(sizes[code >> 2] | size << (code & 3) * 2);
  }
  return kScriptStart + Base64(sizes) + kScriptEnd;
}

}  // namespace kelvanis
