# Shared by leaf-seed, leaf-pull and leaf-push: the settings, the login, a lock, messages.

conf=${1:-/etc/vek/leaf.conf}
[ -r "$conf" ] || { echo "leaf: cannot read the settings file $conf" >&2; exit 1; }
PORT=119 NNTP_USER= PASSWORD_FILE= FIRST_PULL=100 QUEUE_SETTLE=2
. "$conf"
for setting in UPSTREAM LEAFDIR NEWSBASE ACTIVE OUTGOING QUEUE; do
    eval "value=\${$setting:-}"
    [ -n "$value" ] || { echo "leaf: $setting is not set in $conf" >&2; exit 1; }
done

say() { echo "$(date '+%Y-%m-%d %H:%M:%S') $leaf_tool: $*"; }
die() { say "$*" >&2; exit 1; }

# The login goes to suck, rpost and testhost in the environment (-Q), never on a command line
# that ps would show.
login=""
if [ -n "$NNTP_USER" ]; then
    [ -r "$PASSWORD_FILE" ] || die "cannot read the password file $PASSWORD_FILE"
    NNTP_PASS=$(head -n 1 "$PASSWORD_FILE")
    export NNTP_USER NNTP_PASS
    login=-Q
fi

mkdir -p "$LEAFDIR" || die "cannot make $LEAFDIR"

# One run of a tool at a time; a second one started meanwhile does nothing.
take_lock() {
    exec 9>"$LEAFDIR/$1.lock"
    flock -n 9 || { say "another $1 is running"; exit 0; }
}
