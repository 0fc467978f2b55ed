#!/usr/bin/python3
# Parses each line of a file as an NMEA 0183 sentence with pynmea2, checksum checked, and prints one
# line per sentence: "ok" and name=value pairs, or "error" and the reason.
import sys

import pynmea2


def main(path):
    with open(path, encoding="latin-1", newline="") as lines:
        for line in lines:
            line = line.rstrip("\r\n")
            try:
                message = pynmea2.parse(line, check=True)
            except Exception as error:  # every refusal is a finding, whatever its kind
                print("error\t%s" % str(error).replace("\t", " ").replace("\n", " "))
                continue
            pairs = ["type=%s" % message.sentence_type, "talker=%s" % message.talker]
            for field in message.fields:
                value = getattr(message, field[1])
                pairs.append("%s=%s" % (field[1], "" if value is None else value))
            if message.sentence_type == "RMC":
                pairs.append("latitude=%r" % message.latitude)
                pairs.append("longitude=%r" % message.longitude)
            print("ok\t" + "\t".join(pairs))


if __name__ == "__main__":
    main(sys.argv[1])
