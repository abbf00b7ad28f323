# Debian packages the build, the tests and the independent readers need, and what the
# program itself runs (its dialogs, the desktop opener, the OpenGL driver).
# Sourced by scripts/test and scripts/run; installs only what is missing.

KV_DEPS_BUILD=(build-essential cmake ninja-build pkg-config git
  libfmt-dev libpolyclipping-dev libglu1-mesa-dev libzip-dev libdeflate-dev zlib1g-dev nlohmann-json3-dev libtbb-dev
  libimgui-dev libstb-dev libglfw3-dev libegl-dev libgl-dev libx11-dev python3-fonttools
  fonts-material-design-icons-iconfont fonts-inter fonts-noto-cjk)
KV_DEPS_RUN=(zenity xdg-utils shared-mime-info libgl1-mesa-dri libglfw3 fonts-noto-cjk)
KV_DEPS_TEST=(libgtest-dev libgmock-dev libbenchmark-dev clang clang-format libclang-rt-14-dev
  gerbv python3-ezdxf librsvg2-bin chromium unzip libpng-dev
  xvfb xauth libgl1-mesa-dri libegl-mesa0 xdotool)

kv_missing_packages() {
  local p missing=()
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  echo "${missing[@]:-}"
}

kv_install_packages() {
  local missing
  missing=$(kv_missing_packages "$@")
  [[ -z "$missing" ]] && return 0
  local sudo=()
  if [[ $(id -u) -ne 0 ]]; then
    command -v sudo >/dev/null 2>&1 || { echo "需要 root 权限安装: $missing" >&2; return 1; }
    sudo=(sudo)
  fi
  echo "installing: $missing"
  export DEBIAN_FRONTEND=noninteractive
  # shellcheck disable=SC2086
  if ! "${sudo[@]}" apt-get install -y -qq --no-install-recommends $missing >/tmp/kv-apt.log 2>&1; then
    "${sudo[@]}" apt-get update -qq >/tmp/kv-apt.log 2>&1 || true
    # shellcheck disable=SC2086
    "${sudo[@]}" apt-get install -y -qq --no-install-recommends $missing >>/tmp/kv-apt.log 2>&1 ||
      { cat /tmp/kv-apt.log >&2; return 1; }
  fi
}
