# Shared by the host checks (sourced, not run): a JACK dummy server of the check's own,
# processes that are always cleaned up, and steps that are bounded in time and say
# clearly what failed.
#
#   jack_session_start NAME   starts `jackd -d dummy -r 48000 -p 512` as server NAME
#   started PID               registers a background process for the clean-up
#   step TEXT / fail TEXT     report progress / report the failure and exit 1
#   wait_for SECONDS CMD...   polls CMD every 0.1 s until it succeeds or time runs out

pids=()
check_name=${check_name:-host check}
scratch=$(mktemp -d)

started() { pids+=("$1"); }

cleanup() {
  local status=$?
  set +e
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null
  done
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    # A process that ignores SIGTERM gets SIGKILL after two seconds.
    for _ in $(seq 20); do kill -0 "${pids[i]}" 2>/dev/null || break; sleep 0.1; done
    kill -9 "${pids[i]}" 2>/dev/null
    wait "${pids[i]}" 2>/dev/null
  done
  rm -rf "$scratch"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

step() { printf '%s: %s\n' "$check_name" "$*"; }

fail() {
  printf '%s: FAILED: %s\n' "$check_name" "$*" >&2
  exit 1
}

# Prints the tail of a log file on stderr (for failures).
show_log() {
  [[ -s "$1" ]] || return 0
  printf -- '--- %s (last lines) ---\n' "$(basename "$1")" >&2
  tail -n "${2:-20}" "$1" >&2
}

wait_for() {
  local seconds=$1
  shift
  local tries=$((seconds * 10))
  for _ in $(seq "$tries"); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

require_tools() {
  local missing=()
  local tool
  for tool in "$@"; do command -v "$tool" >/dev/null || missing+=("$tool"); done
  ((${#missing[@]} == 0)) || fail "missing tools: ${missing[*]} (run tools/install-deps.sh)"
}

# A JACK server that was killed leaves its entry in the shared-memory registry, and the
# registry holds only a few servers: after enough killed runs no server starts ("Too many
# servers already active"). When no JACK server runs at all, its files are stale.
jack_clear_stale_registry() {
  pgrep -x jackd >/dev/null 2>&1 && return 0
  rm -f /dev/shm/jack-shm-registry /dev/shm/jack_sem.* /dev/shm/jack_db-* /dev/shm/jack-[0-9]* \
    /dev/shm/jack_[0-9a-z]* 2>/dev/null || true
}

jack_session_start() {
  export JACK_DEFAULT_SERVER=$1
  jack_clear_stale_registry
  export JACK_NO_AUDIO_RESERVATION=1
  # Without real-time scheduling, so that it runs where no RT privilege is granted.
  jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 >"$scratch/jackd.log" 2>&1 &
  started $!
  if ! timeout 15 jack_wait -w -t 10 >/dev/null 2>&1; then
    show_log "$scratch/jackd.log"
    fail "the JACK dummy server did not start"
  fi
}

# True when every named JACK port exists.
jack_ports_exist() {
  local ports
  ports=$(timeout 5 jack_lsp 2>/dev/null) || return 1
  local port
  for port in "$@"; do grep -qxF "$port" <<<"$ports" || return 1; done
}

seconds_since() { awk -v a="$1" -v b="$(date +%s.%N)" 'BEGIN { printf "%.3f", b - a }'; }
