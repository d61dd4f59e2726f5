#!/usr/bin/env bash
# Fails when the Windows executable imports a DLL that does not ship with Windows
# (for example the mingw runtime, which must be linked in statically).
set -euo pipefail
exe=$1
allowed='^(kernel32|user32|gdi32|shell32|advapi32|ole32|oleaut32|comctl32|comdlg32|ws2_32|mswsock|winhttp|bcrypt|psapi|crypt32|secur32|shlwapi|msvcrt|ntdll|userenv|iphlpapi|dbghelp|version|rpcrt4|uxtheme|dwmapi|imm32|winmm|api-ms-win-[a-z0-9-]+|ucrtbase)\.dll$'
dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | awk '/DLL Name:/ {print tolower($3)}' | sort -u)
[ -n "$dlls" ] || { echo "no imports found in $exe"; exit 1; }
bad=0
for d in $dlls; do
  if [[ ! $d =~ $allowed ]]; then echo "not a Windows DLL: $d"; bad=1; fi
done
echo "imports: $(echo $dlls | tr '\n' ' ')"
exit $bad
