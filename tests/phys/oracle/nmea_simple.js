// Parses each line of a file as an NMEA 0183 sentence with nmea-simple, checksum checked, and prints
// one line per sentence: "ok" and name=value pairs, or "error" and the reason.
// Usage: node nmea_simple.js <folder holding node_modules> <sentence file>
const path = require("path");
const fs = require("fs");
const nmea = require(path.join(process.argv[2], "node_modules", "nmea-simple"));

const text = fs.readFileSync(process.argv[3], "latin1");
const out = [];
for (const line of text.split("\n")) {
  const sentence = line.replace(/\r$/, "");
  if (sentence === "") continue;
  try {
    const packet = nmea.parseNmeaSentence(sentence);
    const pairs = [];
    for (const [key, value] of Object.entries(packet))
      pairs.push(key + "=" + (value instanceof Date ? value.toISOString() : String(value)));
    out.push("ok\t" + pairs.join("\t"));
  } catch (error) {
    out.push("error\t" + String(error.message).replace(/[\t\n]/g, " "));
  }
}
process.stdout.write(out.join("\n") + "\n");
