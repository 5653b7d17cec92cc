#!/usr/bin/env python3
"""What a user pays to load an object file once and save it once.

Each run is a fresh process: FirstLoadSave loads the Intel HEX file of an image
with holes and saves it as Intel HEX, and reports the time of that first load
and save. srec_cat and avr-objcopy convert the same file in runs interleaved
with ours; their process start-up (the time of converting a one-record file)
is taken off. Prints the medians for images of 8 KB to 1 MB, the ratios of the
peers' times to ours, and the peak resident memory of each program for the
1 MB image's file, also its growth above a trivial run of the same program.
The peers' net times leave out what their first conversion costs whatever the
file; "ours net" does the same for ours, less the first load and save of the
one-record file, and its ratio stands beside the plain one.
With --baseline, another build of FirstLoadSave runs interleaved with the rest
and its figures are printed beside ours, so that a change is measured under the
same load of the machine.

Files go to a fresh folder in /dev/shm, so that no disk flush hides the parse.
srec_cat (srecord) and avr-objcopy (binutils-avr) are installed when missing.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ONE_RECORD = ":0100000012ED\r\n:00000001FF\r\n"
SIZES = [("8 KB", 8 * 1024), ("32 KB", 32 * 1024), ("64 KB", 64 * 1024), ("256 KB", 256 * 1024), ("1 MB", 1024 * 1024)]


def install_missing():
    missing = [package for tool, package in (("srec_cat", "srecord"), ("avr-objcopy", "binutils-avr"),
                                             ("/usr/bin/time", "time"))
               if shutil.which(tool) is None]
    if missing:
        sudo = [] if os.geteuid() == 0 else ["sudo"]
        subprocess.run(sudo + ["apt-get", "install", "-y"] + missing, check=True)


def run(argv):
    """Elapsed seconds and output of one run."""
    start = time.perf_counter()
    completed = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    if completed.returncode != 0:
        sys.exit(f"failed: {' '.join(argv)}")
    return elapsed, completed.stdout.decode()


def peak_kb(argv, folder):
    """Peak resident KB of a run, as /usr/bin/time sees it: a child forked from
    this interpreter would count the interpreter's pages until its exec."""
    report = os.path.join(folder, "time.txt")
    run(["/usr/bin/time", "-f", "%M", "-o", report] + argv)
    with open(report) as f:
        return int(f.read().split()[-1])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=21, help="runs of each program per size")
    parser.add_argument("--build", default=os.environ.get("TELVARI_BUILD_DIR", os.path.join(HERE, "..", "build")))
    parser.add_argument("--baseline", help="another FirstLoadSave binary to measure beside ours")
    args = parser.parse_args()

    install_missing()
    subprocess.run(["cmake", "--build", args.build, "--target", "FirstLoadSave"], check=True,
                   stdout=subprocess.DEVNULL)
    ours = os.path.join(args.build, "bench", "FirstLoadSave")
    folder = tempfile.mkdtemp(prefix="telvari-first-call-", dir="/dev/shm")
    try:
        tiny = os.path.join(folder, "tiny.hex")
        with open(tiny, "w", newline="") as f:
            f.write(ONE_RECORD)
        out = os.path.join(folder, "out.hex")

        print(f"{args.runs} fresh processes of each per size; medians in ms")
        print(f"{'image':>7} {'file KB':>8} {'ours':>7} {'ours cpu':>8} {'srec_cat':>9} {'avr-objcopy':>11}"
              f" {'srec_cat/ours':>13} {'avr-objcopy/ours':>16} {'ours whole':>10} {'objcopy whole':>13}"
              f" {'ours net':>8} {'avr-objcopy/ours net':>20}")
        results = {}
        for label, size in SIZES:
            source = os.path.join(folder, f"{size}.hex")
            subprocess.run([ours, "make", str(size), str(size), source], check=True)
            peers = {"srec": lambda given: ["srec_cat", given, "-intel", "-o", out, "-intel"],
                     "objcopy": lambda given: ["avr-objcopy", "-I", "ihex", "-O", "ihex", given, out]}
            times = {key: [] for key in ("ours", "ours_cpu", "ours_whole", "ours_startup", "base", "srec", "srec_startup",
                                         "objcopy", "objcopy_startup")}
            # One run of each program in turn, so that a busy moment of the
            # machine falls on all of them alike.
            for _ in range(args.runs):
                elapsed, output = run([ours, "run", str(size), source, out, "1"])
                first, first_cpu, _ = output.split()
                times["ours"].append(float(first) * 1e-6)
                times["ours_cpu"].append(float(first_cpu) * 1e-6)
                times["ours_whole"].append(elapsed)
                times["ours_startup"].append(float(run([ours, "run", str(size), tiny, out, "1"])[1].split()[0]) * 1e-6)
                if args.baseline:
                    times["base"].append(float(run([args.baseline, "run", str(size), source, out, "1"])[1].split()[0]) * 1e-6)
                for key, command in peers.items():
                    times[key].append(run(command(source))[0])
                    times[key + "_startup"].append(run(command(tiny))[0])
            m = {key: statistics.median(values) for key, values in times.items() if values}
            srec = m["srec"] - m["srec_startup"]
            objcopy = m["objcopy"] - m["objcopy_startup"]
            ours_net = m["ours"] - m["ours_startup"]
            peaks = {}
            if size == SIZES[-1][1]:
                # Start-up: the program with nothing to hold, a 16-byte image for ours.
                commands = {"ours": lambda given, image: [ours, "run", str(image), given, out, "1"],
                            "srec": lambda given, image: peers["srec"](given),
                            "objcopy": lambda given, image: peers["objcopy"](given)}
                if args.baseline:
                    commands["base"] = lambda given, image: [args.baseline, "run", str(image), given, out, "1"]
                for key, command in commands.items():
                    peaks[key] = max(peak_kb(command(source, size), folder) for _ in range(3))
                    peaks[key + "_startup"] = max(peak_kb(command(tiny, 16), folder) for _ in range(3))
            results[label] = (m["ours"], srec, objcopy, peaks, m.get("base"), ours_net)
            print(f"{label:>7} {os.path.getsize(source) / 1024:8.0f} {m['ours'] * 1e3:7.2f} {m['ours_cpu'] * 1e3:8.2f}"
                  f" {srec * 1e3:9.2f} {objcopy * 1e3:11.2f} {srec / m['ours']:13.1f} {objcopy / m['ours']:16.1f}"
                  f" {m['ours_whole'] * 1e3:10.2f} {m['objcopy'] * 1e3:13.2f} {ours_net * 1e3:8.2f}"
                  f" {objcopy / ours_net if ours_net > 0 else float('inf'):20.1f}")

        print()
        for label in ("256 KB", "1 MB"):
            ours_first, srec = results[label][0], results[label][1]
            print(f"{label} image with holes: srec_cat/ours = {srec / ours_first:.1f} (goal: at least 10)")
        slowest = min(objcopy / first for first, _, objcopy, _, _, _ in results.values())
        print(f"8 KB to 1 MB: lowest avr-objcopy/ours = {slowest:.1f} (goal: above 1)")
        small = [(objcopy, net) for label, (_, _, objcopy, _, _, net) in results.items() if label in ("8 KB", "32 KB")]
        print("8 KB and 32 KB: avr-objcopy/ours net = " +
              ", ".join(f"{objcopy / net:.1f}" if net > 0 else "inf" for objcopy, net in small))
        if args.baseline:
            print(f"{'image':>7} {'baseline':>8} {'srec_cat/baseline':>17} {'avr-objcopy/baseline':>20} {'baseline/ours':>13}")
            for label, (first, srec_time, objcopy_time, _, base, _) in results.items():
                print(f"{label:>7} {base * 1e3:8.2f} {srec_time / base:17.1f} {objcopy_time / base:20.1f} {base / first:13.2f}")
        peaks = results["1 MB"][3]
        print("peak resident KB for the 1 MB image's file; growth above a trivial run of the same program:")
        names = [("ours", "ours"), ("avr-objcopy", "objcopy"), ("srec_cat", "srec")]
        if args.baseline:
            names.append(("baseline", "base"))
        for name, key in names:
            print(f"  {name:12} peak {peaks[key]:7d} growth {peaks[key] - peaks[key + '_startup']:+7d}")
        print(f"peak ours/avr-objcopy = {peaks['ours'] / peaks['objcopy']:.2f} (goal: below 1),"
              f" growth ours/avr-objcopy = {(peaks['ours'] - peaks['ours_startup']) / (peaks['objcopy'] - peaks['objcopy_startup']):.2f}")
    finally:
        shutil.rmtree(folder)


if __name__ == "__main__":
    main()
