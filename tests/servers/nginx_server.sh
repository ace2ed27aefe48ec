#!/usr/bin/env bash
# Serves ROOT with nginx on a free loopback port and writes the port to $PORT_FILE once it
# answers. Runs in the foreground; its configuration and logs live in WORK_DIR.
#   PORT_FILE=... nginx_server.sh ROOT WORK_DIR
set -euo pipefail
root=$(realpath "$1") work=$2
mkdir -p "$work"
work=$(realpath "$work")
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
cat >"$work/nginx.conf" <<CONF
daemon off;
worker_processes 1;
pid $work/nginx.pid;
error_log $work/error.log;
events { worker_connections 64; }
http {
  access_log off;
  client_body_temp_path $work/tmp;
  proxy_temp_path $work/tmp;
  fastcgi_temp_path $work/tmp;
  uwsgi_temp_path $work/tmp;
  scgi_temp_path $work/tmp;
  default_type application/octet-stream;
  sendfile on;
  server {
    listen 127.0.0.1:$port;
    root $root;
  }
}
CONF
mkdir -p "$work/tmp"
/usr/sbin/nginx -c "$work/nginx.conf" -p "$work" &
nginx=$!
trap 'kill $nginx 2>/dev/null; wait $nginx' TERM INT
for _ in $(seq 100); do
  if python3 -c "import socket,sys; socket.create_connection(('127.0.0.1',$port),0.2)" 2>/dev/null; then
    echo "$port" >"$PORT_FILE.tmp" && mv "$PORT_FILE.tmp" "$PORT_FILE"
    break
  fi
  sleep 0.1
done
wait $nginx
