"""Summarises ctest JUnit reports of repeated runs: each test's fastest and slowest time, the
slowest tests, and stalls (under 1 s in one run, over 10 s in another). Exit 1 on a stall."""
import sys
import xml.etree.ElementTree as ET

times = {}
for path in sys.argv[1:]:
    for case in ET.parse(path).getroot().iter("testcase"):
        times.setdefault(case.get("name"), []).append(float(case.get("time", 0)))

runs = len(sys.argv) - 1
print(f"{runs} runs, {len(times)} tests")
print(f"{'test':70} {'fastest':>8} {'slowest':>8}")
for name, t in sorted(times.items(), key=lambda kv: -max(kv[1]))[:15]:
    print(f"{name[:70]:70} {min(t):8.2f} {max(t):8.2f}")
stalls = [(n, t) for n, t in times.items() if min(t) < 1 and max(t) > 10]
fast = [t for t in times.values() if min(t) < 1]
if fast:
    print(f"slowest time of a test that takes under 1 s at its fastest: "
          f"{max(max(t) for t in fast):.2f} s")
for name, t in stalls:
    print(f"STALL: {name}: {min(t):.2f} s at its fastest, {max(t):.2f} s at its slowest")
sys.exit(1 if stalls else 0)
