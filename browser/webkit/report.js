// Injected by the browser at document start into every frame, in a script
// world of its own that page scripts cannot see (kReportChannel is from
// script/names.txt). It reports each POST form submission ("formdata" is
// fired for a button, Enter, requestSubmit and form.submit() alike, after
// "submit" listeners let it go) and each link the user activates. The
// submitter, which picks the action, method and target, is known from the
// "submit" event before.
(function () {
  var channel = window.webkit.messageHandlers[kReportChannel];
  var submitters = new WeakMap();
  function pick(form, submitter, attribute, property) {
    return submitter && submitter.hasAttribute(attribute) ? submitter[property] : form[property];
  }
  function inMainFrame(target) {
    return window.top === window && (target === '' || /^_(self|top|parent|blank)$/i.test(target));
  }
  function lineBreaks(text) {
    return text.replace(/\r\n|\r|\n/g, '\r\n');
  }
  // The fields as UTF-8 form-urlencoded pairs; a file as its name.
  function encode(data) {
    var pairs = new URLSearchParams();
    data.forEach(function (value, name) {
      pairs.append(lineBreaks(name), lineBreaks(typeof value === 'string' ? value : value.name));
    });
    return pairs.toString();
  }
  function report(action, form, body, target) {
    channel.postMessage({action: action, form: form, body: body, page: location.href,
                         main: inMainFrame(target || '')});
  }
  window.addEventListener('submit', function (event) {
    submitters.set(event.target, event.submitter);
  }, true);
  window.addEventListener('formdata', function (event) {
    var form = event.target, submitter = submitters.get(form) || null;
    submitters.delete(form);
    if (pick(form, submitter, 'formmethod', 'method') !== 'post') return;
    var body = null;
    try {
      body = encode(event.formData);
    } catch (e) {
    }
    report(pick(form, submitter, 'formaction', 'action'), true, body,
           pick(form, submitter, 'formtarget', 'target'));
  });
  window.addEventListener('click', function (event) {
    var link = event.target instanceof Element && event.target.closest('a[href], area[href]');
    if (link && !event.defaultPrevented) report(link.href, false, null, link.target);
  });
})();
