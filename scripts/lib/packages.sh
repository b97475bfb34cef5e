# shellcheck shell=bash
# The set-up scripts' one way of installing Debian packages, sourced by
# each: `need PACKAGE` for each package it uses, then `install_needed`,
# which installs those missing, as root or through sudo. A user who can
# do neither is told what to ask for instead of meeting sudo's own error.

missing_packages=()
need() { dpkg -s "$1" >/dev/null 2>&1 || missing_packages+=("$1"); }

install_needed() {
  [ ${#missing_packages[@]} -gt 0 ] || return 0
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    # sudo without a password; or at a terminal, where it asks for one, for
    # a member of Debian's group for sudo.
    if command -v sudo >/dev/null 2>&1 &&
      { sudo -n true 2>/dev/null || { [ -t 0 ] && id -nG | grep -qw sudo; }; }; then
      sudo="sudo"
    else
      echo "$(basename "$0"): these Debian packages are missing: ${missing_packages[*]}" >&2
      echo "Installing them needs root; ask for them to be installed with:" >&2
      echo "  apt-get install --no-install-recommends ${missing_packages[*]}" >&2
      exit 1
    fi
  fi
  echo "Installing: ${missing_packages[*]}"
  $sudo apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "${missing_packages[@]}" >/dev/null
}
