// Ctrl+S and Ctrl+Enter, and 保存して閉じる／保存して移動: submits the entry
// form of a page of the local service, as its button does: the new-entry
// form (or the one that offers a failed entry again), else the edit form.
// Run in the window's own script world, on the user's key: WebKit counts a
// script the program runs as the user's gesture, which no page's own script
// can start. Its value says whether the form was sent: false when there is
// none, or when the page kept it (its question before a field over the
// byte limit answered キャンセル).
(function () {
  if (location.protocol !== kLocalServiceScheme + ":") return false;
  var form = document.forms[kNewEntryForm] || document.forms[kRetryForm] ||
      document.forms[kEditForm];
  if (!form) return false;
  var sent = false;
  // Last on the way up, after the page's own listeners had their say.
  function note(event) {
    sent = event.target === form && !event.defaultPrevented;
  }
  window.addEventListener("submit", note);
  try {
    form.requestSubmit();
  } finally {
    window.removeEventListener("submit", note);
  }
  return sent;
})();
