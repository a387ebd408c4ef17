#!/usr/bin/env bash
# A throwaway OpenSSH server for the client's interoperability test and the
# client benchmark. Needs root. Never touches the machine's own sshd.
#
#   throwaway_sshd.sh start DIR   (password in $SSHD_PASSWORD; optional
#                                  $SSHD_AUTHORIZED_KEY: a public key that may
#                                  also log in)
#   throwaway_sshd.sh stop DIR
#
# start makes DIR (which must not exist yet and must not lie under /tmp, so
# that the throwaway user can reach it), a user of its own with that password,
# an ed25519 and an RSA host key, and runs /usr/sbin/sshd on a free 127.0.0.1
# port with a private configuration: password login, SFTP only
# (internal-sftp, starting in DIR/files). It prints one line:
#   READY port=N user=U files=DIR/files ed25519=<SHA256 base64> rsa=<SHA256 base64> rsa_bits=B
# stop ends that sshd, removes the user and DIR.
set -euo pipefail

cmd=${1:?start or stop}
dir=${2:?folder}

fingerprint() { ssh-keygen -l -f "$1" | awk '{print $2}' | sed 's/^SHA256://'; }
# useradd, chpasswd and userdel lock the account files; runs in parallel
# take turns.
retry() {
  for _ in $(seq 1 50); do
    "$@" 2>/dev/null && return 0
    sleep 0.1
  done
  "$@"
}

case $cmd in
start)
  [ "$(id -u)" -eq 0 ] || { echo "throwaway_sshd: needs root" >&2; exit 3; }
  [ -x /usr/sbin/sshd ] || { echo "throwaway_sshd: no /usr/sbin/sshd" >&2; exit 3; }
  : "${SSHD_PASSWORD:?set SSHD_PASSWORD}"
  mkdir -m 0755 "$dir"
  mkdir -p /run/sshd
  user="zq$(od -An -N3 -tx1 /dev/urandom | tr -d ' \n')"
  retry useradd --no-create-home --home-dir "$dir/files" --shell /usr/sbin/nologin "$user"
  echo "$user" > "$dir/user"
  # chpasswd reads the password from its input: it shows on no command line.
  set_password() { printf '%s:%s\n' "$user" "$SSHD_PASSWORD" | chpasswd; }
  retry set_password
  mkdir -p "$dir/files" "$dir/keys"
  chown "$user" "$dir/files"
  ssh-keygen -q -N '' -t ed25519 -f "$dir/keys/host_ed25519" -C ''
  ssh-keygen -q -N '' -t rsa -b 3072 -f "$dir/keys/host_rsa" -C ''
  pubkey=no
  if [ -n "${SSHD_AUTHORIZED_KEY:-}" ]; then
    printf '%s\n' "$SSHD_AUTHORIZED_KEY" > "$dir/keys/authorized_keys"
    chmod 0644 "$dir/keys/authorized_keys"
    pubkey=yes
  fi
  port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
  cat > "$dir/sshd_config" <<CFG
Port $port
ListenAddress 127.0.0.1
HostKey $dir/keys/host_ed25519
HostKey $dir/keys/host_rsa
PidFile $dir/sshd.pid
UsePAM no
PasswordAuthentication yes
KbdInteractiveAuthentication no
PubkeyAuthentication $pubkey
AuthorizedKeysFile $dir/keys/authorized_keys
PermitRootLogin no
AllowUsers $user
StrictModes no
X11Forwarding no
AllowTcpForwarding no
Subsystem sftp internal-sftp
ForceCommand internal-sftp -d $dir/files
LogLevel VERBOSE
CFG
  /usr/sbin/sshd -f "$dir/sshd_config" -E "$dir/sshd.log"
  listening=no
  for _ in $(seq 1 100); do
    if [ -s "$dir/sshd.pid" ] && (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      listening=yes
      break
    fi
    sleep 0.05
  done
  if [ $listening = no ]; then
    echo "throwaway_sshd: sshd did not start:" >&2
    cat "$dir/sshd.log" >&2 || true
    exit 1
  fi
  rsa_bits=$(ssh-keygen -l -f "$dir/keys/host_rsa.pub" | awk '{print $1}')
  echo "READY port=$port user=$user files=$dir/files ed25519=$(fingerprint "$dir/keys/host_ed25519.pub") rsa=$(fingerprint "$dir/keys/host_rsa.pub") rsa_bits=$rsa_bits"
  ;;
stop)
  if [ -s "$dir/sshd.pid" ]; then
    kill "$(cat "$dir/sshd.pid")" 2>/dev/null || true
  fi
  if [ -s "$dir/user" ]; then
    retry userdel "$(cat "$dir/user")" >/dev/null 2>&1 || true
  fi
  case $dir in
    /|/tmp|/var/tmp|"") ;;
    *) rm -rf "$dir" ;;
  esac
  ;;
*)
  echo "throwaway_sshd: start or stop" >&2
  exit 2
  ;;
esac
