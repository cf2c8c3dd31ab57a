#!/usr/bin/env bash
# A Slurm cluster on localhost, for tests and trying the Slurm engine.
#
#   scripts/slurm-cluster.sh start DIR [NODES]  # writes DIR/slurm.conf, starts munged, slurmctld, slurmd
#   export SLURM_CONF=DIR/slurm.conf            # then sbatch, squeue, sinfo talk to it
#   scripts/slurm-cluster.sh stop DIR           # stops the daemons it started
#
# One node (the default) has the machine's cores. NODES > 1 simulates a cluster: that
# many slurmd, each its own node (slurmd -N, a port each) of one CPU. MAX_ARRAY_SIZE in the
# environment sets the cluster's MaxArraySize (default 10001).
#
# Needs root (slurmd runs jobs as their users) and Debian's slurm-wlm and munge.
# Everything lives in DIR: its own munge key and socket, free ports, state and logs,
# so it does not touch a system Slurm. start exits non-zero with the reason when the
# cluster does not come up (and stops what it started).
set -euo pipefail

usage() { echo "usage: $0 start DIR [NODES] | stop DIR" >&2; exit 2; }
[ $# -eq 2 ] || [ $# -eq 3 ] || usage
cmd=$1
dir=$(mkdir -p "$2" && cd "$2" && pwd)
nodes=${3:-1}
case "$nodes" in ''|*[!0-9]*) usage ;; esac
[ "$nodes" -ge 1 ] || usage

stop() {
  local file pid
  for file in "$dir"/slurmd*.pid "$dir/slurmctld.pid" "$dir/munged.pid"; do
    if [ -s "$file" ]; then
      pid=$(cat "$file")
      if kill -0 "$pid" 2>/dev/null; then
        kill "$pid" 2>/dev/null || true
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$pid" 2>/dev/null || true
      fi
      rm -f "$file"
    fi
  done
}

fail() {
  echo "slurm-cluster: $*" >&2
  stop
  exit 1
}

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

start() {
  [ "$(id -u)" -eq 0 ] || { echo "slurm-cluster: needs root (slurmd runs jobs as their users)" >&2; exit 1; }
  local tool
  for tool in munged slurmctld slurmd sinfo sbatch; do
    command -v "$tool" >/dev/null || [ -x "/usr/sbin/$tool" ] ||
      { echo "slurm-cluster: $tool is missing (Debian packages slurm-wlm and munge)" >&2; exit 1; }
  done
  export PATH="$PATH:/usr/sbin"
  stop
  rm -rf "$dir/state" "$dir/spool"
  mkdir -p "$dir/state" "$dir/spool"
  chmod 700 "$dir"

  # munge: a key of our own and a socket in DIR.
  dd if=/dev/urandom of="$dir/munge.key" bs=1024 count=1 status=none
  chmod 600 "$dir/munge.key"
  munged --force --key-file="$dir/munge.key" --socket="$dir/munge.socket" \
    --pid-file="$dir/munged.pid" --log-file="$dir/munged.log" --seed-file="$dir/munge.seed" \
    || fail "munged did not start (see $dir/munged.log)"

  local host cpus mem ctl_port d_port node_lines names n port ports
  host=$(hostname -s)
  cpus=$(nproc)
  # Memory a node offers (MB): the machine's, shared between the nodes, so --mem can be asked.
  mem=$(( $(awk '/^MemTotal:/ {print $2}' /proc/meminfo) / 1024 * 9 / 10 / nodes ))
  ctl_port=$(free_port)
  d_port=$(free_port)
  while [ "$d_port" = "$ctl_port" ]; do d_port=$(free_port); done
  if [ "$nodes" -eq 1 ]; then
    names=$host
    node_lines="NodeName=$host NodeAddr=127.0.0.1 CPUs=$cpus RealMemory=$mem State=UNKNOWN"
  else
    names="zavo[1-$nodes]"
    node_lines=""
    ports=" $ctl_port "
    for n in $(seq "$nodes"); do
      port=$(free_port)
      while [[ "$ports" == *" $port "* ]]; do port=$(free_port); done
      ports="$ports$port "
      node_lines+="NodeName=zavo$n NodeHostname=$host NodeAddr=127.0.0.1 Port=$port CPUs=1 RealMemory=$mem State=UNKNOWN"$'\n'
    done
  fi
  cat > "$dir/slurm.conf" <<CONF
ClusterName=zavotest
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$ctl_port
SlurmdPort=$d_port
AuthType=auth/munge
AuthInfo=socket=$dir/munge.socket
CredType=cred/munge
SlurmUser=root
SlurmdUser=root
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool/%n
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd-%n.pid
SlurmctldLogFile=$dir/slurmctld.log
SlurmdLogFile=$dir/slurmd-%n.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
ReturnToService=2
MpiDefault=none
MaxArraySize=${MAX_ARRAY_SIZE:-10001}
$node_lines
PartitionName=debug Nodes=$names Default=YES MaxTime=INFINITE State=UP
CONF
  export SLURM_CONF="$dir/slurm.conf"
  slurmctld -i -f "$SLURM_CONF" || fail "slurmctld did not start (see $dir/slurmctld.log)"
  if [ "$nodes" -eq 1 ]; then
    mkdir -p "$dir/spool/$host"
    slurmd -f "$SLURM_CONF" -N "$host" || fail "slurmd did not start (see $dir/slurmd-$host.log)"
  else
    for n in $(seq "$nodes"); do
      mkdir -p "$dir/spool/zavo$n"
      slurmd -f "$SLURM_CONF" -N "zavo$n" || fail "slurmd of node zavo$n did not start (see $dir/slurmd-zavo$n.log)"
    done
  fi

  for _ in $(seq 150); do
    if [ "$(sinfo -h -N -o '%T' 2>/dev/null | grep -c '^idle')" -ge "$nodes" ]; then
      echo "SLURM_CONF=$SLURM_CONF"
      return 0
    fi
    sleep 0.2
  done
  fail "the nodes did not become idle within 30 s: $(sinfo -h -N -o '%N %T %E' 2>&1 | tr '\n' ' ')" \
    "(see $dir/slurmctld.log and $dir/slurmd-*.log)"
}

case "$cmd" in
  start) start ;;
  stop) stop ;;
  *) usage ;;
esac
