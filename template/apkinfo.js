// The APK information page: name, version and size come in the address fragment
// ("#name=…&ver=…&size=…", each value percent-encoded; "#status=…" while the file is read); the program calls UpdateInfo and
// UpdateInstallButtonText, and the buttons send "app:yes" and "app:no". ES5 only.
(function () {
  'use strict';

  // "name=a%26b&ver=1.0" -> {name: "a&b", ver: "1.0"}; a value that is not valid
  // percent-encoding is shown as it came.
  function parseFragment(hash) {
    var result = {};
    var text = hash.charAt(0) === '#' ? hash.substring(1) : hash;
    var parts = text.split('&');
    for (var i = 0; i < parts.length; i++) {
      var eq = parts[i].indexOf('=');
      if (eq <= 0) continue;
      var value = parts[i].substring(eq + 1);
      try {
        value = decodeURIComponent(value);
      } catch (e) {
        // keep the raw text
      }
      result[parts[i].substring(0, eq)] = value;
    }
    return result;
  }

  function setText(id, text) {
    var el = document.getElementById(id);
    if (el) {
      el.innerText = text;
      if (el.innerText !== text) el.textContent = text;
    }
  }

  // The status line as the page came; a "status" in the fragment (while the program reads the
  // file: "#status=…") shows instead, without the install button.
  var statusEl = document.getElementById('status');
  var firstStatus = statusEl ? (statusEl.innerText || statusEl.textContent || '') : '';

  function show() {
    var info = parseFragment(window.location.hash);
    setText('name', info.name || '');
    setText('ver', info.ver || '');
    setText('size', info.size || '');
    setText('status', info.status || firstStatus);
    var install = document.getElementById('install');
    if (install) install.style.visibility = info.status ? 'hidden' : '';
  }
  show();
  // The program opens the facts' address over the waiting one: only the fragment changes.
  if (window.addEventListener) window.addEventListener('hashchange', show, false);

  // UpdateInfo(text[, 'success']): the status line under the facts.
  window.UpdateInfo = function (text, kind) {
    setText('status', text);
    document.getElementById('status').className = kind === 'success' ? 'success' : '';
  };

  window.UpdateInstallButtonText = function (text) {
    setText('install', text);
  };

  window.ApkInfoParseFragment = parseFragment;
})();
