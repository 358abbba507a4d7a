#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts the mail test peers on free loopback ports in a new temporary folder: a test CA, a private Dovecot
# (POP3 with STLS, and POP3 over implicit TLS) and a private Postfix (SMTP with STARTTLS and AUTH, and SMTP
# over implicit TLS) that delivers into Dovecot's maildirs. Writes the ports and paths to ENVFILE as
# KEY=VALUE lines. Usage: mail-peers-up.sh ENVFILE      Stop with mail-peers-down.sh ENVFILE.
set -euo pipefail
envfile=$1
# The daemons and their tools live in the system folders, which a test runner's PATH may lack.
export PATH="$PATH:/usr/sbin:/sbin"

here=$(cd "$(dirname "$0")" && pwd)
users=(alice bob carol dave erin frank gina henry)
pass=secret

for tool in dovecot postfix saslpasswd2 openssl ss; do
    command -v "$tool" >/dev/null || { echo "mail-peers-up: $tool is not installed (see scripts/packages/net.txt)" >&2; exit 1; }
done

dir=$(mktemp -d /tmp/mervo-peers.XXXXXX)
# The dovecot and postfix users must reach the folder (mktemp makes it 0700).
chmod 755 "$dir"

free_port() {
    /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}
wait_listen() {
    for _ in $(seq 100); do
        ss -Hltn "sport = :$1" | grep -q . && return 0
        sleep 0.05
    done
    return 1
}

pop=$(free_port); pops=$(free_port); smtp=$(free_port); smtps=$(free_port)
while [ "$pops" = "$pop" ]; do pops=$(free_port); done
while [ "$smtp" = "$pop" ] || [ "$smtp" = "$pops" ]; do smtp=$(free_port); done
while [ "$smtps" = "$pop" ] || [ "$smtps" = "$pops" ] || [ "$smtps" = "$smtp" ]; do smtps=$(free_port); done

bash "$here/test-ca.sh" "$dir"

# Dovecot: every user's maildir under DIR/mail, all owned by one unprivileged uid.
mkdir -p "$dir/dovecot/run" "$dir/dovecot/state"
: > "$dir/dovecot/passwd"
for u in "${users[@]}"; do
    mkdir -p "$dir/mail/$u/Maildir"/{cur,new,tmp}
    echo "$u:{PLAIN}$pass" >> "$dir/dovecot/passwd"
done
cat > "$dir/dovecot/dovecot.conf" <<CONF
instance_name = mervo$pop
base_dir = $dir/dovecot/run
state_dir = $dir/dovecot/state
protocols = pop3
listen = 127.0.0.1
log_path = $dir/dovecot/dovecot.log
ssl = yes
ssl_cert = <$dir/tls/server.crt
ssl_key = <$dir/tls/server.key
disable_plaintext_auth = no
mail_location = maildir:$dir/mail/%u/Maildir
first_valid_uid = 1
pop3_enable_last = yes
pop3_uidl_format = %08Xu%08Xv
passdb {
  driver = passwd-file
  args = scheme=PLAIN username_format=%u $dir/dovecot/passwd
}
userdb {
  driver = static
  args = uid=65534 gid=65534 home=$dir/mail/%u
}
service pop3-login {
  inet_listener pop3 {
    address = 127.0.0.1
    port = $pop
  }
  inet_listener pop3s {
    address = 127.0.0.1
    port = $pops
    ssl = yes
  }
}
service imap-login {
  inet_listener imap {
    port = 0
  }
  inet_listener imaps {
    port = 0
  }
}
CONF

# Postfix: mail for USER@example.org goes to that user's maildir; nothing is ever relayed.
pf=$dir/postfix
mkdir -p "$pf/etc/sasl" "$pf/queue" "$pf/data"
chown postfix "$pf/data"
cat > "$pf/etc/main.cf" <<CONF
compatibility_level = 3.6
queue_directory = $pf/queue
data_directory = $pf/data
maillog_file = $pf/maillog
maillog_file_prefixes = $pf
myhostname = localhost
mydestination =
alias_maps =
alias_database =
inet_interfaces = 127.0.0.1
inet_protocols = ipv4
mynetworks = 127.0.0.1/32
smtpd_peername_lookup = no
smtpd_relay_restrictions = permit_sasl_authenticated reject_unauth_destination
default_transport = error:5.7.1 outbound mail disabled in test instance
message_size_limit = 104857600
virtual_mailbox_domains = example.org
virtual_mailbox_base = $dir/mail
virtual_mailbox_maps = texthash:$pf/etc/vmailbox
virtual_uid_maps = static:65534
virtual_gid_maps = static:65534
virtual_minimum_uid = 1
virtual_mailbox_limit = 0
smtpd_tls_security_level = may
smtpd_tls_cert_file = $dir/tls/server.crt
smtpd_tls_key_file = $dir/tls/server.key
smtpd_sasl_auth_enable = yes
smtpd_sasl_type = cyrus
cyrus_sasl_config_path = $pf/etc/sasl
smtpd_sasl_local_domain = example.org
CONF
cat > "$pf/etc/master.cf" <<CONF
127.0.0.1:$smtp inet n - n - - smtpd
127.0.0.1:$smtps inet n - n - - smtpd -o smtpd_tls_wrappermode=yes
cleanup   unix n - n - 0 cleanup
qmgr      unix n - n 300 1 qmgr
tlsmgr    unix - - n 1000? 1 tlsmgr
rewrite   unix - - n - - trivial-rewrite
bounce    unix - - n - 0 bounce
defer     unix - - n - 0 bounce
trace     unix - - n - 0 bounce
verify    unix - - n - 1 verify
proxymap  unix - - n - - proxymap
showq     unix n - n - - showq
error     unix - - n - - error
retry     unix - - n - - error
discard   unix - - n - - discard
virtual   unix - n n - - virtual
anvil     unix - - n - 1 anvil
scache    unix - - n - 1 scache
postlog   unix-dgram n - n - 1 postlogd
CONF
: > "$pf/etc/vmailbox"
for u in "${users[@]}"; do
    echo "$u@example.org $u/Maildir/" >> "$pf/etc/vmailbox"
done
cat > "$pf/etc/sasl/smtpd.conf" <<CONF
pwcheck_method: auxprop
auxprop_plugin: sasldb
sasldb_path: $pf/sasldb2
mech_list: PLAIN LOGIN
CONF
for u in "${users[@]}"; do
    echo "$pass" | saslpasswd2 -f "$pf/sasldb2" -p -c -u example.org "$u"
done
chown postfix "$pf/sasldb2"
chown -R 65534:65534 "$dir/mail"

cat > "$envfile" <<ENV
MERVO_PEERS_DIR=$dir
MERVO_POP3_PORT=$pop
MERVO_POP3S_PORT=$pops
MERVO_SMTP_PORT=$smtp
MERVO_SMTPS_PORT=$smtps
MERVO_CA_FILE=$dir/tls/ca.crt
MERVO_PEERS_PASSWORD=$pass
ENV

# The daemons must not keep this script's output open, or CTest waits for them.
dovecot -c "$dir/dovecot/dovecot.conf" </dev/null >>"$dir/start.log" 2>&1 ||
    { cat "$dir/start.log" "$dir/dovecot/dovecot.log" >&2 || true; exit 1; }
postfix -c "$pf/etc" start </dev/null >>"$dir/start.log" 2>&1 || { cat "$pf/maillog" >&2 || true; exit 1; }
for port in "$pop" "$pops" "$smtp" "$smtps"; do
    wait_listen "$port" || { echo "mail-peers-up: nothing listens on port $port" >&2; exit 1; }
done
echo "MERVO_DOVECOT_PID=$(cat "$dir/dovecot/run/master.pid")" >> "$envfile"
echo "MERVO_POSTFIX_PID=$(tr -d ' \n' < "$pf/queue/pid/master.pid")" >> "$envfile"
echo "mail peers up in $dir: POP3 $pop, POP3S $pops, SMTP $smtp, SMTPS $smtps"
