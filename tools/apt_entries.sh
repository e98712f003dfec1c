#!/usr/bin/env bash
# Prints, as deb822 stanzas, the package sources this machine's apt already uses for
# one suite, with their types replaced: the same archives (a local mirror or a proxy
# included), the same keys, the same components.
#
# usage: tools/apt_entries.sh SUITE TYPES [ROOT]
#   SUITE  the suite to look for (bookworm); each stanza printed names only it
#   TYPES  what the printed stanzas are for: deb, deb-src or "deb deb-src"
#   ROOT   the file system whose /etc/apt is read (default /)
# Exits 1, printing nothing, when no enabled binary entry names the suite.
#
# The web build takes the source side of its AdPlug from here, and CI the archive of
# the fresh machine it bootstraps, so neither writes an archive address of its own.
set -euo pipefail
suite=${1:?usage: tools/apt_entries.sh SUITE TYPES [ROOT]}
types=${2:?usage: tools/apt_entries.sh SUITE TYPES [ROOT]}
root=${3:-}

files=()
[ -f "$root/etc/apt/sources.list" ] && files+=("$root/etc/apt/sources.list")
for f in "$root"/etc/apt/sources.list.d/*.list "$root"/etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] && files+=("$f")
done
[ ${#files[@]} -gt 0 ] || exit 1

awk -v suite="$suite" -v types="$types" '
  function has(list, word,   n, i, parts) {
    n = split(list, parts, /[ \t]+/)
    for (i = 1; i <= n; i++) if (parts[i] == word) return 1
    return 0
  }
  # A one-line option (signed-by=..., arch=...) as the deb822 field it stands for.
  function field(key,   n, i, parts, name) {
    if (key == "arch") return "Architectures"
    if (key == "lang") return "Languages"
    if (key == "target") return "Targets"
    n = split(key, parts, "-")
    name = ""
    for (i = 1; i <= n; i++) name = name (i > 1 ? "-" : "") toupper(substr(parts[i], 1, 1)) substr(parts[i], 2)
    return name
  }
  function emit(uris, components, extra) {
    if (found) print ""
    found = 1
    print "Types: " types
    print "URIs: " uris
    print "Suites: " suite
    print "Components: " components
    if (extra != "") printf "%s", extra
  }
  function flush() {
    if (inStanza && has(t, "deb") && has(s, suite) && tolower(enabled) != "no")
      emit(u, c, rest)
    inStanza = 0; t = ""; s = ""; u = ""; c = ""; rest = ""; enabled = ""; last = ""
  }
  FNR == 1 { flush(); deb822 = (FILENAME ~ /\.sources$/) }
  # deb822: stanzas of "Field: value", continuation lines start with a space.
  deb822 {
    if ($0 ~ /^[ \t]*$/) { flush(); next }
    if ($0 ~ /^#/) next
    inStanza = 1
    if ($0 ~ /^[ \t]/) { if (last == "rest") rest = rest $0 "\n"; next }
    key = tolower($0); sub(/:.*/, "", key)
    value = $0; sub(/^[^:]*:[ \t]*/, "", value)
    last = ""
    if (key == "types") t = value
    else if (key == "suites") s = value
    else if (key == "uris") u = value
    else if (key == "components") c = value
    else if (key == "enabled") enabled = value
    else { rest = rest $0 "\n"; last = "rest" }
    next
  }
  # One-line form: deb [options] URI SUITE COMPONENT...
  /^[ \t]*deb[ \t]/ {
    line = $0
    sub(/^[ \t]*deb[ \t]+/, "", line)
    extra = ""
    if (line ~ /^\[/) {
      options = substr(line, 2, index(line, "]") - 2)
      line = substr(line, index(line, "]") + 1)
      n = split(options, opts, /[ \t]+/)
      for (j = 1; j <= n; j++) {
        if (opts[j] == "") continue
        eq = index(opts[j], "=")
        extra = extra field(substr(opts[j], 1, eq - 1)) ": " substr(opts[j], eq + 1) "\n"
      }
    }
    m = split(line, words, /[ \t]+/)
    k = 1
    while (k <= m && words[k] == "") k++
    if (m - k < 2 || words[k + 1] != suite) next
    components = words[k + 2]
    for (j = k + 3; j <= m; j++) if (words[j] != "") components = components " " words[j]
    emit(words[k], components, extra)
  }
  END { flush(); exit found ? 0 : 1 }
' "${files[@]}"
