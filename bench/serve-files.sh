# Shared by the benchmarks (after tools/common.sh): nginx of its own, as this
# user, serving a folder on a free loopback port.
#
#   start_file_server ROOT WORK LOG   LOG: "off", or a file for one line per
#                                     request: 'status bytes-sent "range"
#                                     end-seconds seconds-taken' (the end in
#                                     seconds since 1970, to the millisecond)
#   wait_for_file_server URL WORK     until URL answers; ends the script if not
#   stop_file_server
# PORT is the port; WORK holds nginx's configuration, logs and temporary files.
NGINX_PID=
start_file_server() {
    local root=$1 work=$2 log=$3
    PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
    local access="access_log off;"
    [ "$log" != off ] && access="log_format sent '\$status \$body_bytes_sent \"\$http_range\" \$msec \$request_time'; access_log $log sent;"
    start_own_nginx "$work" "$access
    sendfile on;
    default_type application/octet-stream;
    server {
        listen 127.0.0.1:$PORT;
        root $root;
    }"
    NGINX_PID=$OWN_NGINX_PID
}

wait_for_file_server() {
    for _ in $(seq 50); do curl -sf -o /dev/null "$1" && return 0; sleep 0.1; done
    echo "nginx did not start:" >&2
    cat "$2/error.log" >&2
    exit 1
}

stop_file_server() {
    [ -n "$NGINX_PID" ] && kill "$NGINX_PID" 2>/dev/null || true
    NGINX_PID=
}
