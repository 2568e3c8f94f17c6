#!/usr/bin/env bash
# Backs up databases with gbak through the Firebird server that serves them: one file per database and day in
# BACKUP_FOLDER, and removes backups older than KEEP_DAYS (14 by default). Run it from cron or a systemd timer.
# The account comes from ISC_USER and ISC_PASSWORD in the environment (never on the command line, which ps
# shows to every user), e.g. from a file only root reads: `set -a; . /etc/varneksrv/backup.env; set +a`.
#   backup-databases.sh BACKUP_FOLDER DATABASE...
# DATABASE as a client names it on that server: localhost:/srv/varnek/utenti.fdb, or localhost:alias.
# Example (cron, 02:30): 30 2 * * * root . /etc/varneksrv/backup.env && /opt/varneksrv/backup-databases.sh \
#   /srv/backup/varnek localhost:/srv/varnek/utenti.fdb localhost:/srv/varnek/ditta1/archivio.fdb
# A backup is only proven by a restore: now and then restore one to a scratch file (gbak -c FILE.fbk /tmp/x.fdb).
set -euo pipefail
if (($# < 2)); then
  echo "usage: $0 BACKUP_FOLDER DATABASE..." >&2
  exit 2
fi
folder=$1
shift
: "${ISC_USER:?set ISC_USER and ISC_PASSWORD}" "${ISC_PASSWORD:?set ISC_USER and ISC_PASSWORD}"
mkdir -p "$folder"
failed=0
for database in "$@"; do
  # Every company's archive may be called archivio.fdb: the whole name makes the backup's name.
  name=$(printf '%s' "$database" | tr -c 'A-Za-z0-9._-' '_')
  target="$folder/$name-$(date +%F).fbk"
  if gbak -b -t "$database" "$target.part" && mv "$target.part" "$target"; then
    echo "backed up $database to $target"
  else
    echo "backup of $database FAILED" >&2
    rm -f "$target.part"
    failed=1
  fi
done
find "$folder" -name '*.fbk' -mtime +"${KEEP_DAYS:-14}" -delete
exit "$failed"
