# A private OpenSSH server on 127.0.0.1 for the remote drive tests, sourced by them.
#   ssh_server_start DIR   generates a host key and a user key in DIR, starts sshd on a free port
#                          in the background and writes DIR/ssh_config, a client configuration
#                          that reaches it as host "kltest" with that key and only that host key.
#   ssh_server_stop DIR    stops it (also called when the test ends).
#   ssh_server_restart DIR starts it again after ssh_server_stop, on the same port and keys.
# Sets SSH_PORT. Returns 2, with the reason in SSH_REFUSED, when sshd will not let this user in
# at all (a locked account). Needs openssh-server and openssh-client.

ssh_server_start() {
  local dir=$1 port i
  mkdir -p "$dir"
  chmod 700 "$dir"
  ssh-keygen -q -t ed25519 -N '' -f "$dir/host_key" || return 1
  ssh-keygen -q -t ed25519 -N '' -f "$dir/user_key" || return 1
  ssh-keygen -q -t ed25519 -N '' -f "$dir/other_key" || return 1
  cp "$dir/user_key.pub" "$dir/authorized_keys"
  # The privilege separation directory sshd wants when it runs as root.
  [ "$(id -u)" = 0 ] && mkdir -p /run/sshd && chmod 755 /run/sshd
  for i in 1 2 3 4 5 6 7 8 9 10; do
    port=$(( 20000 + (RANDOM % 20000) ))
    cat > "$dir/sshd_config" <<CONF
ListenAddress 127.0.0.1
Port $port
HostKey $dir/host_key
AuthorizedKeysFile $dir/authorized_keys
PidFile $dir/sshd.pid
StrictModes no
UsePAM no
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
Subsystem sftp internal-sftp
LogLevel INFO
CONF
    /usr/sbin/sshd -D -e -f "$dir/sshd_config" 2>> "$dir/sshd.log" &
    echo $! > "$dir/sshd.bgpid"
    # Ready once the port answers with the server's banner.
    local n
    for n in $(seq 1 100); do
      if ! kill -0 "$(cat "$dir/sshd.bgpid")" 2>/dev/null; then break; fi
      if timeout 1 bash -c "exec 3<>/dev/tcp/127.0.0.1/$port && head -c 4 <&3" 2>/dev/null | grep -q SSH-; then
        SSH_PORT=$port
        printf '127.0.0.1 %s\n' "$(cut -d' ' -f1,2 "$dir/host_key.pub")" | sed "s/^127.0.0.1/[127.0.0.1]:$port/" > "$dir/known_hosts"
        cat > "$dir/ssh_config" <<CONF
Host kltest
  HostName 127.0.0.1
  Port $port
  User $(id -un)
  IdentityFile $dir/user_key
  IdentitiesOnly yes
  UserKnownHostsFile $dir/known_hosts
  StrictHostKeyChecking yes
  IdentityAgent none
CONF
        # The login itself must work: sshd refuses accounts that are locked (user nobody).
        if ! ssh -F "$dir/ssh_config" -o BatchMode=yes kltest true 2>> "$dir/ssh.log"; then
          if grep -q "not allowed because account is locked" "$dir/sshd.log"; then
            SSH_REFUSED="sshd refuses user $(id -un): the account is locked"
            return 2
          fi
          echo "the test's own login to sshd failed: $(tail -2 "$dir/ssh.log")"
          return 1
        fi
        return 0
      fi
      sleep 0.05
    done
    kill "$(cat "$dir/sshd.bgpid")" 2>/dev/null
    wait "$(cat "$dir/sshd.bgpid")" 2>/dev/null
  done
  echo "sshd did not start: $(tail -3 "$dir/sshd.log")"
  return 1
}

# The pids of a process's descendants, deepest last.
ssh_server_descendants() {
  local child
  for child in $(pgrep -P "$1"); do
    echo "$child"
    ssh_server_descendants "$child"
  done
}

ssh_server_stop() {
  local dir=$1 pid
  [ -f "$dir/sshd.bgpid" ] || return 0
  pid=$(cat "$dir/sshd.bgpid")
  # The listener and every connection it forked: a stopped server drops its clients.
  kill $pid $(ssh_server_descendants "$pid") 2>/dev/null
  wait "$pid" 2>/dev/null
  rm -f "$dir/sshd.bgpid"
}

ssh_server_restart() {
  local dir=$1 n
  /usr/sbin/sshd -D -e -f "$dir/sshd_config" 2>> "$dir/sshd.log" &
  echo $! > "$dir/sshd.bgpid"
  for n in $(seq 1 100); do
    if timeout 1 bash -c "exec 3<>/dev/tcp/127.0.0.1/$SSH_PORT && head -c 4 <&3" 2>/dev/null | grep -q SSH-; then
      return 0
    fi
    sleep 0.05
  done
  return 1
}
