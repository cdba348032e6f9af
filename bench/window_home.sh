# A seeded home for the window benchmarks: `seed_home HOME COUNT` fills
# HOME's store with COUNT clones of /bin/true through the commands' harness
# ($ipc), the way the page creates them. Sourced by compare-window-*.sh.
seed_home() {
    local home=$1 count=$2
    mkdir -p "$home/home/.local/share" "$home/home/.config" "$home/runtime" "$home/tmp" "$home/data-dirs"
    chmod 700 "$home/runtime"
    (
        export HOME=$home/home XDG_DATA_HOME=$home/home/.local/share XDG_CONFIG_HOME=$home/home/.config
        export XDG_RUNTIME_DIR=$home/runtime TMPDIR=$home/tmp XDG_DATA_DIRS=$home/data-dirs
        for index in $(seq 1 "$count"); do
            printf '{"cmd":"create_clone_cmd","args":{"spec":{"kind":"appInstance","name":"Clone %d",' "$index"
            printf '"sourceAppPath":"/bin/true","strategy":"nativeLaunch","isolateHomeAndKeyring":false,'
            printf '"addToDockOrTaskbar":false,"createDesktopShortcut":false}}}\n'
        done | "$ipc" | grep -v '^{"ok":true' >&2 || true
    )
}
