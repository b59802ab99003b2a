// Run by the browser to post a body the program composed (post_page.h tells
// why and how): a hidden form of the body's pairs, submitted to the target
// in the same frame. The program writes the target URL and the pairs, as
// string literals, in place of the two markers.
(function () {
  var form = document.createElement("form");
  form.method = "post";
  form.enctype = "application/x-www-form-urlencoded";
  form.acceptCharset = "windows-1252";
  form.target = "_self";
  form.style.display = "none";
  form.action = "@ACTION@";
  var pairs = [/*@PAIRS@*/];
  for (var i = 0; i < pairs.length; i++) {
    var field = document.createElement("textarea");
    field.name = pairs[i][0];
    field.value = pairs[i][1];
    form.appendChild(field);
  }
  (document.body || document.documentElement).appendChild(form);
  HTMLFormElement.prototype.submit.call(form);
})();
