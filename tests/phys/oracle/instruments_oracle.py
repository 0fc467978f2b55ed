#!/usr/bin/python3
# Checks a run of the boat's instruments (written by InstrumentOracleTest) against outside tools and
# prints one line per check: "PASS <check> <detail>" or "FAIL <check> <reason>".
#
# The run file: header lines (dt, frames, sinkfrom, settle, wind), then "S <frame> <sentence>" for each
# sentence in the order the sinks received them, each followed by "M ..." lines with what the engine's
# own state says it should show; "inject nan|huge" before a frame whose GPS velocity went bad;
# "distance lat1 lon1 lat2 lon2 run" (degrees, metres); "band lon hours date" per half degree, the hours
# from UTC to the local time of the zone the clock chose there.
import datetime
import math
import subprocess
import sys
import zoneinfo

import numpy as np
import pynmea2
from geographiclib.geodesic import Geodesic

GSA = "$GPGSA,A,3,02,04,12,14,26,27,29,30,32,,,,1.6,0.9,1.3*36"
GSV = ["$GPGSV,3,1,10,2,20,106,41,4,22,072,38,9,38,134,42,12,79,065,47*4D",
       "$GPGSV,3,2,10,14,45,274,41,26,45,232,43,27,31,134,40,29,17,199,38*7A",
       "$GPGSV,3,3,10,30,60,262,45,32,07,339,37,,,,,,,,*71"]
KNOT = 0.51444447  # m/s, the factor the sentences divide by


def report(name, failures, detail=""):
    if failures:
        for f in failures[:10]:
            print("FAIL %s %s" % (name, f))
        if len(failures) > 10:
            print("FAIL %s ... %d more" % (name, len(failures) - 10))
    else:
        print("PASS %s %s" % (name, detail))


def read_run(path):
    head, sentences, bands, injects = {}, [], [], {}
    distance = None
    pending_inject = None
    with open(path) as f:
        for line in f:
            parts = line.split()
            if not parts:
                continue
            key = parts[0]
            if key == "S":
                frame = int(parts[1])
                text = line.rstrip("\n").split(" ", 2)[2]
                sentences.append({"frame": frame, "text": text, "meta": {}, "inject": pending_inject})
            elif key == "M":
                meta = sentences[-1]["meta"]
                rest = parts[1:]
                i = 0
                while i < len(rest):
                    name = rest[i]
                    values = []
                    i += 1
                    while i < len(rest) and not rest[i][0].isalpha():
                        values.append(float(rest[i]))
                        i += 1
                    meta[name] = values
            elif key == "inject":
                pending_inject = parts[1]
            elif key == "distance":
                distance = [float(v) for v in parts[1:]]
            elif key == "band":
                bands.append((float(parts[1]), float(parts[2]), float(parts[3])))
            elif key == "end":
                pending_inject = None
            else:
                head[key] = [float(v) for v in parts[1:]]
    return head, sentences, bands, distance


def main(path):
    head, sentences, bands, distance = read_run(path)
    dt = np.float32(head["dt"][0])
    frames = int(head["frames"][0])
    sink_from = int(head["sinkfrom"][0])
    settle = int(head["settle"][0])
    wind = np.array(head["wind"], dtype=np.float64)
    regular = [s for s in sentences if s["frame"] <= frames]

    # Every sentence parses with its checksum checked.
    parsed, failures = [], []
    for s in sentences:
        try:
            parsed.append(pynmea2.parse(s["text"], check=True))
        except Exception as error:
            parsed.append(None)
            failures.append("%s: %s" % (s["text"], error))
    report("pynmea2", failures, "%d sentences" % len(sentences))

    # gpsd's decoder echoes each packet it accepts and warns of any it refuses.
    data = "".join(s["text"] + "\r\n" for s in sentences).encode("latin-1")
    run = subprocess.run(["/usr/bin/gpsdecode", "-D", "2"], input=data, capture_output=True)
    echoed = [l for l in run.stdout.decode("latin-1").splitlines() if l.startswith("$")]
    failures = [l for l in run.stderr.decode("latin-1").splitlines() if "WARN" in l or "ERROR" in l]
    if run.returncode != 0:
        failures.append("exit status %d" % run.returncode)
    if echoed != [s["text"] for s in sentences]:
        missing = [s["text"] for s in sentences if s["text"] not in set(echoed)]
        failures.append("%d of %d sentences not accepted, e.g. %s" % (len(missing), len(sentences), missing[:1]))
    report("gpsdecode", failures, "%d sentences" % len(echoed))

    # The one-second rule in single precision: the frame that finds the timer at 1 s sends.
    timer, sends = np.float32(0), 0
    for frame in range(1, frames + 1):
        if timer >= np.float32(1.0):
            timer = np.float32(0)
            if frame >= sink_from:
                sends += 1
        else:
            timer = np.float32(timer + dt)
    counts = {}
    for s in regular:
        kind = s["text"][3:6]
        counts[kind] = counts.get(kind, 0) + 1
    want = {"HDG": sends, "DBT": sends, "RMC": sends, "GSA": sends, "GSV": 3 * sends, "VHW": sends, "MWV": sends}
    report("counts", [] if counts == want else ["got %s, numpy %s" % (counts, want)], str(want))

    failures = []
    gsv = [s["text"] for s in sentences if s["text"][3:6] == "GSV"]
    if len(gsv) % 3:
        failures.append("%d GSV sentences, not whole sets of three" % len(gsv))
    failures += ["GSV %d: %s" % (i, t) for i, t in enumerate(gsv) if t != GSV[i % 3]]
    failures += [s["text"] for s in sentences if s["text"][3:6] == "GSA" and s["text"] != GSA]
    report("fixed", failures, "%d GSV, GSA literal" % len(gsv))

    def settled(kind):
        return [(s, m) for s, m in zip(sentences, parsed)
                if m is not None and s["frame"] >= settle and s["frame"] <= frames and s["text"][3:6] == kind]

    # RMC: 4 m/s and 30 degrees once settled; the position to the field's 0.0001 minute.
    failures = []
    resolution = 0.0001 / 60 + 1e-9
    for s, m in [(s, m) for s, m in zip(sentences, parsed)
                 if m is not None and s["text"][3:6] == "RMC" and s["frame"] <= frames]:
        lat, lon = s["meta"]["geo"]
        if abs(m.latitude - lat) > resolution or abs(m.longitude - lon) > resolution:
            failures.append("%s: position %r %r, engine %r %r" % (s["text"], m.latitude, m.longitude, lat, lon))
    for s, m in settled("RMC"):
        knots = float(m.spd_over_grnd)
        if abs(knots * KNOT - 4) > 0.005 * 4 or abs(float(m.true_course) - 30) > 0.5:
            failures.append("%s: speed %r kn, course %r" % (s["text"], knots, m.true_course))
    report("rmc", failures)

    # The distance run since settling against the geodesic on the sea-level sphere.
    lat1, lon1, lat2, lon2, run_m = distance
    sphere = Geodesic(6371007.181, 0)
    s12 = sphere.Inverse(lat1, lon1, lat2, lon2)["s12"]
    ok = abs(run_m - s12) <= 0.002 * s12
    report("distance", [] if ok else ["run %r m, geodesic %r m" % (run_m, s12)], "%.3f m vs %.3f m" % (run_m, s12))

    failures = []
    for s, m in settled("VHW"):
        want = s["meta"]["speed"][0]
        kn, kmh = float(m.water_speed_knots), float(m.water_speed_km)
        if abs(kn * KNOT - want) > 0.005 * want or abs(kmh / 3.6 - want) > 0.005 * want:
            failures.append("%s: %r kn %r km/h" % (s["text"], kn, kmh))
    report("vhw", failures)

    # MWV: the vector difference of the true wind and the boat's velocity, in the sensor's axes.
    failures = []
    for s, m in settled("MWV"):
        meta = s["meta"]
        axes = np.array(meta["axes"]).reshape(2, 3)
        apparent = wind - np.array(meta["velocity"])
        x, y = axes @ apparent
        angle = math.degrees(math.atan2(y, x) + math.pi) % 360
        speed = math.hypot(x, y)
        got_angle, got_speed = float(m.wind_angle), float(m.wind_speed)
        d = (got_angle - angle + 180) % 360 - 180
        if abs(d) > 1 or abs(got_speed - speed) > 0.02 * speed or m.reference != "R" or m.wind_speed_units != "M":
            failures.append("%s: numpy %.4f deg %.4f m/s" % (s["text"], angle, speed))
    report("mwv", failures)

    # DBT: the depth over the ground, feet and fathoms converted as NMEA defines them.
    failures = []
    for s, m in settled("DBT"):
        metres, feet, fathoms = float(m.depth_meters), float(m.depth_feet), float(m.depth_fathoms)
        want = s["meta"]["depth"][0]
        if abs(metres - want) > 0.01 or abs(want - 25) > 0.1:
            failures.append("%s: engine depth %r" % (s["text"], want))
        if abs(feet * 0.3048 - metres) > 1e-4 or abs(fathoms * 1.8288 - metres) > 2e-4:
            failures.append("%s: feet or fathoms off the metres" % s["text"])
    report("dbt", failures)

    # HDG: magnetic heading plus variation is the boat's true heading.
    failures = []
    for s, m in settled("HDG"):
        variation = float(m.variation) * (1 if m.var_dir == "E" else -1)
        true = (float(m.heading) + variation) % 360
        want = s["meta"]["heading"][0]
        if abs((true - want + 180) % 360 - 180) > 0.05:
            failures.append("%s: true %.4f, boat %.4f" % (s["text"], true, want))
    report("hdg", failures)

    # A NaN velocity leaves that RMC's speed and course empty.
    failures = []
    nan_rmc = [s for s in sentences if s["inject"] == "nan" and s["text"][3:6] == "RMC"]
    if len(nan_rmc) != 1:
        failures.append("%d RMC after the NaN velocity" % len(nan_rmc))
    for s in nan_rmc:
        fields = s["text"].split("*")[0].split(",")
        if fields[7] != "" or fields[8] != "" or fields[3] == "":
            failures.append(s["text"])
    if any(s["inject"] == "huge" and s["text"][3:6] == "RMC" for s in sentences):
        failures.append("an RMC of a huge speed was sent")
    report("nan", failures)

    # Clock bands: the zone the clock chose at each longitude against zoneinfo's Etc/GMT zones (whose
    # signs run the other way). A band spans [15 n - 7.5, 15 n + 7.5) degrees; a longitude exactly on
    # a border may land on either side (the engine reduces it in radians). 0 is band 12, -180 band 0,
    # +179 band 24.
    failures = []
    chosen = {}
    for lon, hours, date in bands:
        offset = round(hours)
        band = offset + 12
        chosen[lon] = band
        want = math.floor((lon + 7.5) / 15) + 12
        on_border = (lon + 7.5) % 15 == 0
        if band != want and not (on_border and band == want - 1):
            failures.append("longitude %r: band %d, expected %d" % (lon, band, want))
        name = "Etc/GMT%+d" % -offset if offset else "Etc/GMT"
        utc = datetime.datetime(1899, 12, 30, tzinfo=datetime.timezone.utc) + datetime.timedelta(days=date)
        zone_hours = utc.astimezone(zoneinfo.ZoneInfo(name)).utcoffset().total_seconds() / 3600
        if abs(hours - zone_hours) > 1e-6:
            failures.append("longitude %r: %r h, %s %r h" % (lon, hours, name, zone_hours))
    for lon, band in ((0.0, 12), (-180.0, 0), (179.0, 24)):
        if chosen.get(lon) != band:
            failures.append("longitude %r gives band %r" % (lon, chosen.get(lon)))
    report("bands", failures, "%d longitudes" % len(bands))

if __name__ == "__main__":
    main(sys.argv[1])
