// The script of the local service's entry forms, served as /fieldcount.js
// (site/field_count.h tells what it does; kByteLimitAttribute is from
// script/names.txt). Its words are the page's kTexts (assets/texts.js),
// which the page's streetviewl.js brings.
(function () {
  "use strict";

  // Two bits a character below U+10000: 1 or 2 stored bytes, 0 for a
  // character written as a reference; the program puts the table, in
  // base64, in place of the marker when it serves the script.
  var sizes = atob("@STORED_SIZES@");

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
    var limit = Number(form.getAttribute(kByteLimitAttribute));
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
        counter.textContent = fill_text(over ? kTexts.byteCountOver : kTexts.byteCount, {
          bytes: entry.bytes,
          limit: limit,
        });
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
        return fill_text(kTexts.overLimitField, { field: label(entry.field), bytes: entry.bytes });
      });
      var message = fill_text(kTexts.overLimitQuestion, { limit: limit, fields: lines.join("\n") });
      if (!window.confirm(message)) {
        event.preventDefault();
        over[0].field.focus();
      }
    });
  }

  document.querySelectorAll("form[" + kByteLimitAttribute + "]").forEach(setUp);
})();
