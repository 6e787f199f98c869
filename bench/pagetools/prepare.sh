# Sourced by a page set's make script: installs the packages named in $NEED that are missing
# (apt-get, needs root) and warns when the Debian source texts differ from those the pages were
# made from ($HERE/sources.sha256).
MISSING=""
for p in $NEED; do
  dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed' || MISSING="$MISSING $p"
done
if [ -n "$MISSING" ]; then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $MISSING
fi

(cd / && sha256sum -c --quiet "$HERE/sources.sha256") ||
  echo "$(basename "$0"): warning: some source texts differ from those the pages were made from" >&2
