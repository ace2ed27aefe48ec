#!/usr/bin/env python3
"""Checks the shipped pages: every page declares the newest document mode (X-UA-Compatible
IE=edge), and the error page renders its message in headless Chromium.
    check_pages.py <template-folder> <scratch-folder>"""
import os
import re
import subprocess
import sys
import tempfile

EDGE = re.compile(r'<meta\s+http-equiv=["\']X-UA-Compatible["\']\s+content=["\']IE=edge["\']', re.I)
CHROMIUM_FLAGS = ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
                  '--disable-component-update', '--disable-sync']


def pages(folder):
    for root, _, files in os.walk(folder):
        for name in files:
            if name.lower().endswith(('.html', '.htm')):
                yield os.path.join(root, name)


def main(template, scratch):
    failures = []
    found = list(pages(template))
    if not found:
        failures.append('no pages under ' + template)
    for page in found:
        with open(page, encoding='utf-8') as f:
            head = f.read().split('</head>', 1)[0]
        if not EDGE.search(head):
            failures.append(page + ': no X-UA-Compatible IE=edge in its head')

    os.makedirs(scratch, exist_ok=True)
    with tempfile.TemporaryDirectory(dir=scratch) as profile:
        url = 'file://' + os.path.abspath(os.path.join(template, '404.html'))
        try:
            dom = subprocess.run(['chromium'] + CHROMIUM_FLAGS + ['--user-data-dir=' + profile, '--dump-dom', url],
                                 capture_output=True, text=True, timeout=60).stdout
        except (OSError, subprocess.TimeoutExpired) as e:
            dom = ''
            failures.append('chromium did not render 404.html: %s' % e)
        for text in ('页面暂时无法打开', '请检查网络连接'):
            if text not in dom:
                failures.append('404.html as rendered lacks "%s"' % text)
    for f in failures:
        print('FAIL', f)
    print('%d pages checked, %d failures' % (len(found), len(failures)))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1], sys.argv[2]))
