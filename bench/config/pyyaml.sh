# Sourced by the configuration benchmarks: sets $python to the interpreter itself (not a version
# manager's shim script in front of it) and makes sure that its PyYAML has the C loader.
python=$(python3 -c 'import sys; print(sys.executable)')
"$python" -c 'import yaml; yaml.CSafeLoader' 2>/dev/null ||
  { echo "PyYAML has no C loader (libyaml) here" >&2; exit 1; }
