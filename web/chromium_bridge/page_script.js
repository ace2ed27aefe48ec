// Added to every document of every page. "app:" addresses are no requests, so the Fetch domain
// never sees them, and letting Chromium follow one leaves the page deaf to later link clicks.
// Instead they are stopped here, before Chromium acts on them, and handed to the program
// through the binding __minizumApp.
(function () {
  if (window.__minizumAppHooked) return;
  window.__minizumAppHooked = true;
  var isApp = function (url) { return /^\s*app:/i.test(url || ''); };
  var report = function (url) {
    try { window.__minizumApp(String(url).replace(/^\s+/, '')); } catch (e) { /* binding gone: page closing */ }
  };
  // Clicks on app: links, with the address exactly as the page wrote it; last in line, so a
  // page's own handler that prevents the click keeps it from being followed, as it would.
  window.addEventListener('click', function (e) {
    var el = e.target;
    while (el && !(el.tagName === 'A' && el.hasAttribute('href'))) el = el.parentElement;
    if (!el || !isApp(el.getAttribute('href')) || e.defaultPrevented) return;
    e.preventDefault();
    report(el.getAttribute('href'));
  }, false);
  // Everything else: location.href = "app:..." from script, forms, links the click missed.
  if (window.navigation) {
    window.navigation.addEventListener('navigate', function (e) {
      if (!isApp(e.destination.url) || !e.cancelable) return;
      e.preventDefault();
      report(e.destination.url);
    });
  }
})();
