#!/bin/sh
# Installs what the spider benchmark crawls and compares with: the HTML
# manual of postgresql-doc-15 (about 1,170 linked pages of plain HTML) and
# wget. Prints the manual's folder.
set -e
need=""
dpkg-query -W -f='${Status}' postgresql-doc-15 2>/dev/null | grep -q "install ok installed" || need="$need postgresql-doc-15"
command -v wget >/dev/null 2>&1 || need="$need wget"
if [ -n "$need" ]; then
  sudo=""; [ "$(id -u)" = 0 ] || sudo=sudo
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends $need >/dev/null ||
    { $sudo apt-get update -q >/dev/null && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends $need >/dev/null; }
fi
dirname "$(dpkg -L postgresql-doc-15 | grep '/html/index.html$')"
