# Shared by the scripts of tools/ and bench/: answers --help, installs what is
# missing and builds. Sourcing it does nothing else.

# Answers -h or --help, wherever it stands among the arguments, with the
# script's leading comment (its usage) and ends the script with status 0,
# before it builds, installs, deletes or starts anything.
answer_help() {
    local script=$1 argument
    shift
    for argument in "$@"; do
        if [ "$argument" = -h ] || [ "$argument" = --help ]; then
            awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$script"
            exit 0
        fi
    done
}

DEBIAN_PACKAGES=(
    build-essential cmake pkg-config
    libwxgtk3.2-dev libgtk-3-dev libusb-1.0-0-dev libcurl4-openssl-dev
    libgtest-dev libbenchmark-dev
    umockdev libumockdev-dev
    xvfb xdotool x11-utils imagemagick dbus at-spi2-core python3-gi gir1.2-atspi-2.0
    notification-daemon
    weston
    python3 curl xdg-utils time tinyproxy nginx-light faketime
    libsodium-dev minisign openssl ca-certificates
    gettext locales wx3.2-i18n fonts-wqy-microhei
    clang libclang-rt-14-dev clang-tidy
    librsvg2-bin desktop-file-utils appstream lintian dpkg-dev iproute2
    python3-fusepy zlib1g-dev
    apache2 lighttpd lighttpd-mod-openssl caddy squid wget graphviz
)

ensure_packages() {
    local missing=()
    for package in "${DEBIAN_PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
            missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends \
        "${missing[@]}"
}

# Configures and builds into a directory of its own; the arguments before
# "--target" go to CMake, the rest to the build.
build_into() {
    local directory=$1
    shift
    local configure=()
    while [ $# -gt 0 ] && [ "$1" != --target ]; do
        configure+=("$1")
        shift
    done
    cmake -S . -B "$directory" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${configure[@]}" >/dev/null
    cmake --build "$directory" -j "$(nproc)" "$@"
}

build() { build_into build "$@"; }

# Starts nginx as this user in the background, with its configuration, logs
# and temporary files in the folder given first and the lines given second
# inside its http block; OWN_NGINX_PID is its process.
start_own_nginx() {
    local work=$1
    mkdir -p "$work/temp"
    cat >"$work/nginx.conf" <<EOF
daemon off;
master_process off;
worker_processes 1;
pid $work/nginx.pid;
error_log $work/error.log;
events { worker_connections 64; }
http {
    client_body_temp_path $work/temp/body;
    proxy_temp_path $work/temp/proxy;
    fastcgi_temp_path $work/temp/fastcgi;
    uwsgi_temp_path $work/temp/uwsgi;
    scgi_temp_path $work/temp/scgi;
    $2
}
EOF
    /usr/sbin/nginx -c "$work/nginx.conf" -p "$work" -e "$work/error.log" &
    OWN_NGINX_PID=$!
}

# Serves a directory as the update server on 127.0.0.1:8080 (and over TLS on
# 127.0.0.1:8443, with a certificate of a test authority made here,
# certificates/ca.pem in the folder given second) with the reference nginx
# configuration (packaging/server/nginx.conf), as this user, and waits until
# it answers. nginx keeps its configuration, logs and
# temporary files in the folder given second; its access log there,
# access.log, has a line 'port "request" status' for each request. With a
# third argument "cdn", package and signature requests are redirected (302) to
# a second server block on 127.0.0.1:8081 that stands for a CDN; with
# "cdn-tls", to one on https://127.0.0.1:8444.
# UPDATE_SERVER_PID is nginx's process.
start_update_server() {
    local root work=$2 cdn_block=
    root=$(readlink -f "$1")
    mkdir -p "$work/temp" "$work/certificates"
    tests/support/make-test-certificates "$work/certificates" >/dev/null
    sed -e 's#listen 80;#listen 127.0.0.1:8080;#' \
        -e 's#listen 443 ssl;#listen 127.0.0.1:8443 ssl;#' \
        -e "s#ssl_certificate .*#ssl_certificate $work/certificates/server.pem;#" \
        -e "s#ssl_certificate_key .*#ssl_certificate_key $work/certificates/server.key;#" \
        -e 's#server_name updates.example.com;#server_name 127.0.0.1;#' \
        -e "s#root /srv/corvane-updates;#root $root;#" \
        packaging/server/nginx.conf >"$work/corvane.conf"
    if [ "${3:-}" = cdn ] || [ "${3:-}" = cdn-tls ]; then
        local cdn_listen="127.0.0.1:8081" cdn_address=http://127.0.0.1:8081
        if [ "$3" = cdn-tls ]; then
            cdn_listen="127.0.0.1:8444 ssl;
        ssl_certificate $work/certificates/server.pem;
        ssl_certificate_key $work/certificates/server.key"
            cdn_address=https://127.0.0.1:8444
        fi
        sed -i -e 's/#CDN //' -e "s#https://cdn.example.com#$cdn_address#" "$work/corvane.conf"
        cdn_block="server {
        listen $cdn_listen;
        default_type application/octet-stream;
        root $root;
        location ~ ^/[^/]+\.(dmg|exe|deb)(\.minisig)?\$ {
            add_header Cache-Control \"public, max-age=31536000, immutable\";
        }
        location / { return 404; }
    }"
    fi
    start_own_nginx "$work" "log_format corvane '\$server_port \"\$request\" \$status';
    access_log $work/access.log corvane;
    include $work/corvane.conf;
    $cdn_block"
    UPDATE_SERVER_PID=$OWN_NGINX_PID
    for _ in $(seq 300); do
        curl -sf -o /dev/null http://127.0.0.1:8080/onlineinstaller_list && return 0
        sleep 0.1
    done
    cat "$work/error.log" >&2
    return 1
}

# Starts Xvfb on a free display and exports DISPLAY; stop_xvfb ends it.
# -noreset: otherwise Xvfb resets whenever its last client leaves, and the next
# program fails to open the display now and then.
start_xvfb() {
    local display_file
    display_file=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -noreset -nolisten tcp 3>"$display_file" \
        >/dev/null 2>&1 &
    XVFB_PID=$!
    for _ in $(seq 100); do
        [ -s "$display_file" ] && break
        sleep 0.1
    done
    export DISPLAY=":$(head -n1 "$display_file")"
    rm -f "$display_file"
}

stop_xvfb() {
    [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null || true
}

# Checks that an installer command prints its usage on -h and ends with 255.
# Needs no display: the command line is read before the toolkit starts.
check_usage() {
    local usage status=0
    usage=$(env -u LANGUAGE LC_ALL=C "$1" -h 2>&1) || status=$?
    if [ $status -ne 255 ] || ! grep -q "Usage:.*-h.*-v.*-d" <<<"$usage"; then
        printf '%s\n' "$usage" >&2
        echo "$1 -h ended with status $status" >&2
        return 1
    fi
    echo "$1 -h: the usage, status 255"
}

# Checks that an installed installer command finds its catalogues where it is
# installed: under German (not generated here: the catalogue is read all the
# same) its usage text holds the German description of -h.
check_catalogues() {
    local usage
    usage=$(env -u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG=de_DE.UTF-8 "$1" -h 2>&1) || true
    if ! grep -q "zeigt die Hilfe zu den Befehlszeilenparametern an" <<<"$usage"; then
        printf '%s\n' "$usage" >&2
        echo "$1 did not find its German catalogue" >&2
        return 1
    fi
    echo "$1: its catalogues found (German usage text)"
}
