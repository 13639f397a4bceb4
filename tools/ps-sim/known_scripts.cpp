#include "tools/ps-sim/sim.h"

namespace vx::sim {

// Kept apart from the client's copy on purpose: any change to the client's script must be
// made here too, or the tests fail.
const char kAdapterQuery[] =
    R"ps($ErrorActionPreference='SilentlyContinue'
function Get-VxIface($adapter, $index) {
  $key = 'HKLM:\SYSTEM\CurrentControlSet\Services\Tcpip\Parameters\Interfaces\' + $adapter.InterfaceGuid
  $ns = (Get-ItemProperty -Path $key -Name NameServer).NameServer
  if ($null -eq $ns) { $ns = '' }
  [pscustomobject]@{ idx = [int64]$index; name = ''; static = [string]$ns }
}
$list = @()
$seen = @{}
foreach ($route in (Get-NetRoute -DestinationPrefix '0.0.0.0/0' | Sort-Object RouteMetric)) {
  $index = [int64]$route.InterfaceIndex
  if ($seen.ContainsKey($index)) { continue }
  $seen[$index] = $true
  $adapter = Get-NetAdapter -InterfaceIndex $index
  if ($adapter -and $adapter.Status -eq 'Up') { $list += Get-VxIface $adapter $index }
}
if ($list.Count -eq 0) {
  foreach ($adapter in (Get-NetAdapter | Where-Object { $_.Status -eq 'Up' })) {
    $list += Get-VxIface $adapter $adapter.ifIndex
  }
}
ConvertTo-Json -InputObject @($list) -Compress
)ps";

}  // namespace vx::sim
