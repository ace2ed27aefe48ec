// Added to every document of every page, in an isolated world of its own ("minizum"): the
// page's script can neither see the binding it reports through nor change this listener.
// Every navigation the document itself is asked to make (links, script, timers, forms) is
// reported with the Navigation API's own word on whether a user started it, before Chromium
// requests the address; the bridge pairs the report with that request.
//   __minizumNavigate('{"url":"http://h/dl/a.apk?…","user":true}')
// Transient user activation is no such word: it stays true for a timer that fires seconds after
// a click anywhere in the page. userInitiated is true only for a real click on a link (or Enter,
// or a submitted form) that started this very navigation.
(function () {
  if (!window.navigation || window.__minizumNavigateHooked) return;
  window.__minizumNavigateHooked = true;
  window.navigation.addEventListener('navigate', function (e) {
    if (!e.isTrusted) return;  // an event the page made and dispatched itself
    try {
      __minizumNavigate(JSON.stringify({ url: String(e.destination.url), user: e.userInitiated === true }));
    } catch (x) { /* binding gone: page closing */ }
  });
})();
