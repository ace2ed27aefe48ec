// Sidebar entries are app: links (the program opens their catalogue path in the content page);
// this only keeps the clicked entry highlighted. ES5: the page runs in the Internet Explorer control.
(function (document) {
  'use strict';

  function entries() {
    return document.getElementsByTagName('a');
  }

  function select(entry) {
    var all = entries();
    var i;
    for (i = 0; i < all.length; i += 1) {
      all[i].className = all[i] === entry ? 'selected' : '';
    }
  }

  function onClick(event) {
    var target = event.target || event.srcElement;
    while (target && target.tagName !== 'A') {
      target = target.parentNode;
    }
    if (target) {
      select(target);
    }
  }

  if (document.addEventListener) {
    document.addEventListener('click', onClick, false);
  } else {
    document.attachEvent('onclick', onClick);
  }
}(document));
