// The manage page: downloads, the phone's apps and their updates. The program fills it by calling
// the global functions below with object arguments; the page answers with app: navigations.
// ES5 only: the page runs in the Internet Explorer control.
(function (window, $) {
  'use strict';

  var DEFAULT_APP_ICON = 'images/icon_default_app_36X36.png';
  var APPS_PER_PAGE = 12;
  var UPDATES_PER_PAGE = 6;

  // What a download row shows and offers, by its state.
  var STATES = {
    'downloading': { text: '', buttons: ['pause', 'del'] },
    'pause': { text: '已暂停', buttons: ['resume', 'del'] },
    'downloaded': { text: '下载完成', buttons: ['install', 'del'] },
    'installing': { text: '正在安装…', buttons: [] },
    'install-success': { text: '安装成功', buttons: ['del'] },
    'install-failed': { text: '安装失败', buttons: ['retry', 'del'] },
    'video-installing': { text: '正在复制到手机…', buttons: [] },
    'video-success': { text: '已复制到手机', buttons: ['del'] },
    'video-failed': { text: '复制到手机失败', buttons: ['retry', 'del'] }
  };

  // Button label and the request it sends (the row's id follows the request).
  var BUTTONS = {
    'pause': { label: '暂停', request: 'download_pause:' },
    'resume': { label: '继续', request: 'download_resume:' },
    'install': { label: '安装', request: 'install:' },
    'retry': { label: '重试', request: 'install:' },
    'del': { label: '删除', request: 'download_del:' }
  };

  // What a click on each tab reports, by the panel it shows.
  var TAB_LOG_NAMES = {
    'down-panel': 'download',
    'apps-panel': 'apps',
    'up-panel': 'update'
  };

  var downloads = {};   // 'k' + id -> row element (jQuery)
  var apps = [];        // {name, icon, pn, url} in arrival order
  var updates = [];
  var appsPage = 0;
  var updatesPage = 0;
  var appsLoaded = false;

  // ---- requests to the program ----

  function send(request) {
    window.location.href = 'app:' + request;
  }

  // Values inside the update address: the program cuts them at "&", so "&", "#" and "%" are
  // written as percent escapes ("%" first, or the others would be escaped twice).
  function escapeValue(text) {
    return String(text).replace(/%/g, '%25').replace(/&/g, '%26').replace(/#/g, '%23');
  }

  function updateRequest(app) {
    return 'update:' + app.url + '&name=' + escapeValue(app.name) + '&pn=' + escapeValue(app.pn) +
      '&icon=' + escapeValue(app.icon);
  }

  // ---- small helpers ----

  // The program passes object literals; a JSON text is accepted as well.
  function argument(value) {
    if (typeof value === 'string') {
      try {
        return $.parseJSON(value) || {};
      } catch (e) {
        return {};
      }
    }
    return value || {};
  }

  function text(value) {
    return value === undefined || value === null ? '' : String(value);
  }

  function number(value) {
    var n = Number(value);
    return isFinite(n) && n > 0 ? n : 0;
  }

  // Only picture addresses; anything else (script addresses and the like) shows the default.
  function iconSource(url) {
    return /^(https?|file):/i.test(text(url)) ? text(url) : DEFAULT_APP_ICON;
  }

  function icon(url) {
    var img = $('<img class="icon" width="36" height="36" alt="">');
    img.one('error', function () {
      if (img.attr('src') !== DEFAULT_APP_ICON) {
        img.attr('src', DEFAULT_APP_ICON);
      }
    });
    img.attr('src', iconSource(url));
    return img;
  }

  function sizeText(bytes) {
    if (bytes >= 1024 * 1024 * 1024) {
      return (bytes / (1024 * 1024 * 1024)).toFixed(2) + 'GB';
    }
    if (bytes >= 1024 * 1024) {
      return (bytes / (1024 * 1024)).toFixed(1) + 'MB';
    }
    return Math.floor(bytes / 1024) + 'KB';
  }

  function key(id) {
    return 'k' + text(id);
  }

  function setCount(tab, n) {
    $(tab + ' .count').text(n > 0 ? '(' + n + ')' : '');
  }

  // ---- tabs ----

  function selectTab(tab) {
    $('.tab').removeClass('selected');
    tab.addClass('selected');
    $('.panel').hide();
    $('#' + tab.attr('data-panel')).show();
  }

  // ---- download rows ----

  function downloadCount() {
    var n = 0;
    var k;
    for (k in downloads) {
      if (downloads.hasOwnProperty(k)) {
        n += 1;
      }
    }
    return n;
  }

  function refreshDownloads() {
    var n = downloadCount();
    setCount('.down-tab', n);
    $('#down-panel .empty').toggle(n === 0);
  }

  function renderProgress(row) {
    var progress = Math.min(100, number(row.data('progress')));
    var cur = number(row.data('cur'));
    var total = number(row.data('total'));
    row.find('.fill').css('width', progress + '%');
    if (total > 0) {
      row.find('.bytes').text(sizeText(cur) + ' / ' + sizeText(total));
    } else {
      row.find('.bytes').text(cur > 0 ? sizeText(cur) : '');
    }
    if (row.data('state') === 'downloading') {
      row.find('.state').text(progress + '%');
    }
  }

  function setState(row, state, message) {
    var look = STATES[state] || STATES.downloading;
    var ops = row.find('.ops').empty();
    var id = row.data('id');
    var i;
    row.data('state', STATES[state] ? state : 'downloading');
    row.attr('class', 'down-row state-' + row.data('state'));
    row.find('.state').text(look.text + (message ? '：' + message : ''));
    row.find('.state').attr('title', message ? look.text + '：' + message : '');
    for (i = 0; i < look.buttons.length; i += 1) {
      ops.append(downloadButton(look.buttons[i], id));
    }
    if (state === 'install-success' || state === 'video-success' || state === 'downloaded') {
      row.data('progress', 100);
    }
    renderProgress(row);
  }

  function downloadButton(name, id) {
    var button = BUTTONS[name];
    var b = $('<span class="btn"></span>').addClass('btn-' + name).text(button.label);
    b.on('click', function () {
      var row = downloads[key(id)];
      send(button.request + id);
      if (!row) {
        return;
      }
      if (name === 'pause') {
        setState(row, 'pause');
      } else if (name === 'resume') {
        setState(row, 'downloading');
      } else if (name === 'del') {
        row.remove();
        delete downloads[key(id)];
        refreshDownloads();
      }
    });
    return b;
  }

  function newDownloadRow(id) {
    var row = $('<li class="down-row">' +
      '<div class="icon-box"></div>' +
      '<div class="info"><div class="name"></div>' +
      '<div class="bar"><div class="fill"></div></div>' +
      '<div class="meta"><span class="bytes"></span><span class="state"></span></div></div>' +
      '<div class="ops"></div></li>');
    row.data('id', id);
    row.attr('data-id', id);
    return row;
  }

  // ---- app lists (installed apps and updates) ----

  function findByPn(list, pn) {
    var i;
    for (i = 0; i < list.length; i += 1) {
      if (list[i].pn === pn) {
        return i;
      }
    }
    return -1;
  }

  function appRecord(data) {
    return { name: text(data.name), icon: text(data.icon), pn: text(data.pn), url: text(data.url) };
  }

  function putApp(list, record) {
    var at = findByPn(list, record.pn);
    if (at >= 0) {
      list[at] = record;
    } else {
      list.push(record);
    }
  }

  function pageCount(list, perPage) {
    return Math.max(1, Math.ceil(list.length / perPage));
  }

  function renderPager(panel, page, pages, total) {
    var pager = $(panel + ' .pager');
    pager.toggle(pages > 1);
    pager.find('.page-no').text((page + 1) + ' / ' + pages);
    pager.find('.prev').toggleClass('disabled', page === 0);
    pager.find('.next').toggleClass('disabled', page >= pages - 1);
    $(panel + ' .empty').toggle(total === 0);
    $(panel + ' .loading-text').toggle(!appsLoaded);
    $(panel + ' .loaded-text').toggle(appsLoaded);
  }

  function appCell(app) {
    var cell = $('<li class="app-cell"><div class="name"></div><span class="btn btn-uninstall">卸载</span></li>');
    cell.attr('data-pn', app.pn);
    var img = icon(app.icon).addClass('app-icon').attr('title', '在应用商店中查看');
    cell.prepend(img);
    cell.find('.name').text(app.name).attr('title', app.name);
    img.on('click', function () {
      send('show:' + app.pn);
    });
    cell.find('.btn-uninstall').on('click', function () {
      $('.spin').show();
      send('delete:' + app.pn);
    });
    return cell;
  }

  function updateRow(app) {
    var row = $('<li class="up-row"><div class="info"><div class="name"></div><div class="sub">有新版本可以更新</div>' +
      '</div><span class="btn btn-update">更新</span></li>');
    row.attr('data-pn', app.pn);
    row.prepend(icon(app.icon));
    row.find('.name').text(app.name).attr('title', app.name);
    row.find('.btn-update').on('click', function () {
      var b = $(this);
      if (b.hasClass('disabled')) {
        return;
      }
      b.addClass('disabled').text('已添加');
      send(updateRequest(app));
    });
    return row;
  }

  function renderApps() {
    var pages = pageCount(apps, APPS_PER_PAGE);
    var grid = $('.app-grid').empty();
    var i;
    appsPage = Math.min(appsPage, pages - 1);
    for (i = appsPage * APPS_PER_PAGE; i < Math.min(apps.length, (appsPage + 1) * APPS_PER_PAGE); i += 1) {
      grid.append(appCell(apps[i]));
    }
    setCount('.apps-tab', apps.length);
    renderPager('#apps-panel', appsPage, pages, apps.length);
  }

  function renderUpdates() {
    var pages = pageCount(updates, UPDATES_PER_PAGE);
    var list = $('.up-list').empty();
    var i;
    updatesPage = Math.min(updatesPage, pages - 1);
    for (i = updatesPage * UPDATES_PER_PAGE; i < Math.min(updates.length, (updatesPage + 1) * UPDATES_PER_PAGE);
      i += 1) {
      list.append(updateRow(updates[i]));
    }
    setCount('.up-tab', updates.length);
    renderPager('#up-panel', updatesPage, pages, updates.length);
  }

  function removeByPn(list, pn) {
    var at = findByPn(list, text(pn));
    while (at >= 0) {
      list.splice(at, 1);
      at = findByPn(list, text(pn));
    }
  }

  // ---- functions the program calls ----

  // {"id", "name", "img", optional "progress", "cur_bytes", "total_bytes", "status": "pause" | "downloaded"}
  window.AddDownloadItem = function (value) {
    var data = argument(value);
    var id = text(data.id);
    var row = downloads[key(id)];
    if (!row) {
      row = newDownloadRow(id);
      downloads[key(id)] = row;
      $('.down-list').prepend(row);
    }
    row.find('.icon-box').empty().append(icon(data.img));
    row.find('.name').text(text(data.name)).attr('title', text(data.name));
    row.data('progress', number(data.progress));
    row.data('cur', number(data.cur_bytes));
    row.data('total', number(data.total_bytes));
    setState(row, data.status === 'pause' || data.status === 'downloaded' ? data.status : 'downloading');
    refreshDownloads();
  };

  // {"id", "progress", "cur_bytes", "total_bytes"}
  window.UpdateDownloadInfo = function (value) {
    var data = argument(value);
    var row = downloads[key(data.id)];
    if (!row) {
      return;
    }
    row.data('progress', number(data.progress));
    row.data('cur', number(data.cur_bytes));
    row.data('total', number(data.total_bytes));
    renderProgress(row);
  };

  // {"id", "status", "msg"}
  window.UpdateDownloadStatus = function (value) {
    var data = argument(value);
    var row = downloads[key(data.id)];
    if (row && STATES[data.status]) {
      setState(row, data.status, text(data.msg));
    }
  };

  // {"name", "icon", "pn", "url"}
  window.AddApp = function (value) {
    var data = argument(value);
    if (!text(data.name)) {
      return;
    }
    putApp(apps, appRecord(data));
    renderApps();
  };

  window.AddUpdateApp = function (value) {
    var data = argument(value);
    if (!text(data.name)) {
      return;
    }
    putApp(updates, appRecord(data));
    renderUpdates();
  };

  window.RemoveUpdateAppByPn = function (pn) {
    removeByPn(updates, pn);
    renderUpdates();
  };

  window.RemoveAppByPn = function (pn) {
    removeByPn(apps, pn);
    removeByPn(updates, pn);
    renderApps();
    renderUpdates();
  };

  // The phone went away: its lists are empty until the next one is read.
  window.RemoveAllApps = function () {
    apps = [];
    updates = [];
    appsPage = 0;
    updatesPage = 0;
    appsLoaded = false;
    renderApps();
    renderUpdates();
  };

  // The phone's apps have all been delivered.
  window.JumpToFirstPage = function () {
    appsLoaded = true;
    appsPage = 0;
    updatesPage = 0;
    renderApps();
    renderUpdates();
  };

  window.HideSpin = function () {
    $('.spin').hide();
  };

  // What is wrong with the phone link, by the key the program sends, and what to do next. The
  // float window's balloon says the same (the page test compares them).
  var USB_HINTS = {
    'no-adb': ['没有找到 adb 程序',
      '连接手机要用到 Android 的 adb 程序，这台电脑上没有找到它。请重新安装迷你柯维萨；' +
      '或者安装 Android SDK Platform-Tools，把其中的 adb.exe、AdbWinApi.dll 和 AdbWinUsbApi.dll ' +
      '放到迷你柯维萨的安装文件夹里，然后重新插上手机。'],
    'no-server': ['adb 服务没有响应',
      '电脑上的 adb 服务没有回应。请关闭其他手机助手、模拟器和开发工具，再重新打开迷你柯维萨；' +
      '仍然不行时，请重新启动电脑。'],
    'unauthorized': ['请在手机上允许 USB 调试',
      '手机屏幕上出现“允许 USB 调试吗？”时，请勾选“一律允许使用这台计算机进行调试”，再点“确定”。' +
      '没有看到提示时，请解锁手机屏幕，或拔下数据线后重新插上。'],
    'unauthorized-again': ['请在手机上重新允许 USB 调试',
      '这台手机以前允许过调试，现在又在等待允许：可能是手机上撤销了 USB 调试授权，' +
      '或者别的手机助手、开发工具用了自己的 adb。请解锁手机，在“允许 USB 调试吗？”的提示上' +
      '勾选“一律允许使用这台计算机进行调试”，再点“确定”。'],
    'offline': ['手机没有响应',
      '手机已经插上，但一直没有回应。请拔下数据线后重新插上；仍然不行时，请在手机的通知栏里' +
      '把 USB 用途改成“文件传输”，或者换一根数据线、换电脑上的另一个 USB 接口。'],
    'no-permissions': ['adb 没有权限打开手机',
      'adb 服务没有打开这台手机的 USB 权限。请拔下数据线后重新插上，并在手机的通知栏里把 USB 用途' +
      '改成“文件传输”；在 Linux 电脑上，还要把当前用户加入 plugdev 组、装好这台手机的 udev 规则，' +
      '再重新启动 adb 服务。'],
    'wifi-off': ['手机没有连上无线网络',
      '手机的 Wi-Fi 没有打开，或者还没有连上无线网络，所以不能改用无线连接。请在手机上打开 Wi-Fi，' +
      '连上和这台电脑相同的无线网络（同一个路由器），再在悬浮窗的菜单里点“使用无线连接”。'],
    'wifi-unreachable': ['无线连接不上手机',
      '通过无线网络找不到手机。请确认手机已解锁、Wi-Fi 已打开，并且和这台电脑连在同一个无线网络' +
      '（同一个路由器）上；手机重新启动过或换了网络时，请用数据线连接一次，再在悬浮窗的菜单里点' +
      '“使用无线连接”。']
  };

  // A key of USB_HINTS: its words in place of the plain hint; anything else: the plain hint.
  // The trouble block carries the key as a class ("hint-offline") for whoever looks for it.
  window.ShowUsbHint = function (key) {
    var words = Object.prototype.hasOwnProperty.call(USB_HINTS, key) ? USB_HINTS[key] : null;
    var trouble = $('.usb-connect .hint-trouble');
    $('.usb-connect').toggleClass('trouble', !!words);
    $('.usb-connect .hint-plain').toggle(!words);
    trouble.attr('class', words ? 'hint-trouble hint-' + key : 'hint-trouble').toggle(!!words);
    trouble.find('.usb-title').text(words ? words[0] : '');
    trouble.find('.usb-text').text(words ? words[1] : '');
  };

  // ---- start ----

  $(function () {
    // A tab the user clicks is reported ("log:" and the tab's name); the program's own choice
    // of a tab (its script clicks one) is not a click of the user's.
    $('.tab').on('click', function (e) {
      selectTab($(this));
      var name = TAB_LOG_NAMES[$(this).attr('data-panel')];
      if (name && !e.isTrigger) {
        send('log:' + name);
      }
    });
    $('#apps-panel .prev').on('click', function () {
      appsPage = Math.max(0, appsPage - 1);
      renderApps();
    });
    $('#apps-panel .next').on('click', function () {
      appsPage += 1;
      renderApps();
    });
    $('#up-panel .prev').on('click', function () {
      updatesPage = Math.max(0, updatesPage - 1);
      renderUpdates();
    });
    $('#up-panel .next').on('click', function () {
      updatesPage += 1;
      renderUpdates();
    });
    window.ShowUsbHint('');
    refreshDownloads();
    renderApps();
    renderUpdates();
  });
  // Once everything has loaded, so that a request never interrupts the page's own loading.
  $(window).on('load', function () {
    send('onload');
  });
}(window, window.jQuery));
