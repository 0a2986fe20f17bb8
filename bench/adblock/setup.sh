#!/bin/sh
# Installs the public filter list the advertisement benchmark reads: the
# EasyList copy that Debian ships with the browser extension package.
set -e
list=$(dpkg -L webext-ublock-origin-firefox 2>/dev/null | grep '/easylist/easylist.txt$' || true)
if [ -z "$list" ]; then
  if [ "$(id -u)" = 0 ]; then apt-get install -y --no-install-recommends webext-ublock-origin-firefox >/dev/null
  else sudo apt-get install -y --no-install-recommends webext-ublock-origin-firefox >/dev/null; fi
  list=$(dpkg -L webext-ublock-origin-firefox | grep '/easylist/easylist.txt$')
fi
echo "$list"
