#!/usr/bin/python3
"""Makes realistic reference table texts for the local central.

    make_tables.py --out DIR [--data /work/shared/data] [--beneficiaries 200]
                   [--procedures N] [--seed 1] [--stamps CCCCCCCCAAAAAAAATTTTTTTT]

Writes into DIR, Windows-1252, lines ended by CR LF, each line its record
position for position:
  TUS.TXT   TUSS procedures from tuss22.csv: code and term (cut to 50)
  AMB.TXT   AMB procedures derived from TUSS terms: an 8-digit code with a
            valid check digit and the term in upper case (cut to 50)
  TXA.TXT   the TUSS -> AMB correspondence: most TUSS codes have one link,
            some two, some none
  CAD.TXT   beneficiaries with valid CPFs and Portuguese names
  SFTP.INI  the three stamps (default: today, three times)
and, for people and tests (UTF-8):
  beneficiarios.txt  "CPF NAME" of the first beneficiaries
  tables.json        notable cases: TUSS codes with two links and with
                     none, AMB descriptions held by two codes, samples.
The same arguments always give the same files (the stamps aside).
"""

import argparse
import csv
import json
import os
import random
import sys
import time

# First names of the data set are written without accents; these are the
# usual spellings.
ACCENTED = {
    "JOSE": "JOSÉ", "JOAO": "JOÃO", "ANTONIO": "ANTÔNIO", "LUCIA": "LÚCIA",
    "MARCIA": "MÁRCIA", "SEBASTIAO": "SEBASTIÃO", "ANDRE": "ANDRÉ", "FABIO": "FÁBIO",
    "MARCIO": "MÁRCIO", "PATRICIA": "PATRÍCIA", "SERGIO": "SÉRGIO", "VITORIA": "VITÓRIA",
    "CLAUDIA": "CLÁUDIA", "MONICA": "MÔNICA", "ROGERIO": "ROGÉRIO", "CELIA": "CÉLIA",
    "SONIA": "SÔNIA", "JULIA": "JÚLIA", "LIVIA": "LÍVIA", "FLAVIA": "FLÁVIA",
    "VINICIUS": "VINÍCIUS", "CESAR": "CÉSAR", "VERONICA": "VERÔNICA", "ANGELA": "ÂNGELA",
    "GLORIA": "GLÓRIA", "TANIA": "TÂNIA", "VANIA": "VÂNIA", "NATALIA": "NATÁLIA",
    "ROSANGELA": "ROSÂNGELA", "TEREZINHA": "TEREZINHA", "CONCEICAO": "CONCEIÇÃO",
}
PLANS = ["PLANO ESSENCIAL - ENFERMARIA", "PLANO ESSENCIAL - APARTAMENTO",
         "PLANO EXECUTIVO - APARTAMENTO", "PLANO SÊNIOR - ENFERMARIA",
         "PLANO EMPRESARIAL - APARTAMENTO", "PLANO ODONTOLÓGICO E MÉDICO"]
CONNECTORS = ["DA", "DE", "DOS", "DAS"]


def cp1252(text, width):
    raw = text.encode("cp1252", "replace")[:width]
    return raw.ljust(width, b" ")


def check_digit(seven):
    """The eighth digit of TUSS/AMB codes: mod 11, weights 8 down to 2."""
    total = sum(int(d) * w for d, w in zip(seven, range(8, 1, -1)))
    r = 11 - total % 11
    return "0" if r >= 10 else str(r)


def cpf_digits(nine):
    d = [int(c) for c in nine]
    for n in (10, 11):
        total = sum(v * w for v, w in zip(d, range(n, 1, -1)))
        r = total % 11
        d.append(0 if r < 2 else 11 - r)
    return "".join(str(v) for v in d)


def amb_code_for(tuss_code):
    # Multiplying by 7 and adding 13 modulo 10^7 is one-to-one, so distinct
    # TUSS codes give distinct AMB codes, whatever the seed.
    seven = "%07d" % ((int(tuss_code[:7]) * 7 + 13) % 10**7)
    return seven + check_digit(seven)


def read_tuss(path):
    with open(path, encoding="utf-8", newline="") as f:
        rows = list(csv.reader(f, delimiter=";"))
    out = []
    for row in rows[1:]:
        if len(row) >= 2 and len(row[0]) == 8 and row[0].isdigit():
            out.append((row[0], row[1].strip()))
    return out


def read_names(data):
    with open(os.path.join(data, "first_names.csv"), encoding="utf-8") as f:
        rows = list(csv.reader(f, delimiter=";"))[1:]
    firsts = [(ACCENTED.get(r[0], r[0]), int(r[1])) for r in rows if len(r) >= 2]
    with open(os.path.join(data, "surnames.txt"), encoding="utf-8") as f:
        surnames = [line.strip() for line in f if line.strip()]
    return firsts, surnames


def person_name(rng, firsts, weights, surnames):
    parts = [rng.choices(firsts, weights)[0]]
    if rng.random() < 0.35:
        parts.append(rng.choices(firsts, weights)[0])
    if rng.random() < 0.3:
        parts.append(rng.choice(CONNECTORS))
    parts.append(rng.choice(surnames))
    if rng.random() < 0.7:
        parts.append(rng.choice(surnames))
    name = " ".join(parts)
    while len(name) > 40:
        parts.pop(1)
        name = " ".join(parts)
    return name


def make(args):
    rng = random.Random(args.seed)
    tuss = read_tuss(os.path.join(args.data, "tuss22.csv"))
    if args.procedures:
        tuss = tuss[:args.procedures]
    firsts, surnames = read_names(args.data)
    first_names = [n for n, _ in firsts]
    weights = [c for _, c in firsts]

    tus_lines = [t.encode() + cp1252(term, 50) for t, term in tuss]

    # Every TUSS code but about one in twenty has an AMB procedure.
    no_link = set(t for t, _ in tuss if rng.random() < 0.05)
    amb = [(amb_code_for(t), term.upper(), t) for t, term in tuss if t not in no_link]
    amb_lines = [code.encode() + cp1252(desc, 50) for code, desc, _ in amb]

    links = []
    two_links = []
    for i, (code, _, t) in enumerate(amb):
        links.append((code, t))
        # About one in twenty-five gets a second AMB procedure as well.
        if rng.random() < 0.04 and len(amb) > 1:
            other = amb[(i + 1) % len(amb)][0]
            links.append((other, t))
            two_links.append(t)
    txa_lines = [("%05d" % (n + 1)).encode() + a.encode() + t.encode()
                 for n, (a, t) in enumerate(links)]

    beneficiaries = []
    seen = set()
    while len(beneficiaries) < args.beneficiaries:
        nine = "%09d" % rng.randrange(1, 10**9)
        if len(set(nine)) == 1:
            continue
        cpf = cpf_digits(nine)
        if cpf in seen:
            continue
        seen.add(cpf)
        name = person_name(rng, first_names, weights, surnames)
        code = "%05d" % rng.randrange(1, 100000)
        plan = rng.choice(PLANS)
        flag = str(rng.choice([0, 0, 0, 1, 2]))
        beneficiaries.append((cpf, name, code, plan, flag))
    cad_lines = [cpf.encode() + cp1252(name, 40) + code.encode() + cp1252(plan, 40) + flag.encode()
                 for cpf, name, code, plan, flag in beneficiaries]

    by_desc = {}
    for code, desc, _ in amb:
        by_desc.setdefault(desc[:50], []).append(code)
    shared = [codes for codes in by_desc.values() if len(codes) > 1]

    os.makedirs(args.out, exist_ok=True)

    def write(name, lines):
        with open(os.path.join(args.out, name), "wb") as f:
            f.write(b"".join(line + b"\r\n" for line in lines))

    write("TUS.TXT", tus_lines)
    write("AMB.TXT", amb_lines)
    write("TXA.TXT", txa_lines)
    write("CAD.TXT", cad_lines)
    stamps = args.stamps or time.strftime("%Y%m%d") * 3
    with open(os.path.join(args.out, "SFTP.INI"), "wb") as f:
        f.write(stamps.encode("ascii") + b"\r\n")
    with open(os.path.join(args.out, "beneficiarios.txt"), "w", encoding="utf-8") as f:
        for cpf, name, _, _, _ in beneficiaries[:20]:
            f.write("%s %s\n" % (cpf, name))
    summary = {
        "tuss_with_two_links": two_links[:20],
        "tuss_without_link": sorted(no_link)[:20],
        "amb_codes_sharing_a_description": shared[:20],
        "amb_for_tuss": {t: code for code, _, t in amb[:20]},
        "beneficiaries": [[cpf, name] for cpf, name, _, _, _ in beneficiaries[:20]],
        "counts": {"TUS.TXT": len(tus_lines), "AMB.TXT": len(amb_lines),
                   "TXA.TXT": len(txa_lines), "CAD.TXT": len(cad_lines)},
    }
    with open(os.path.join(args.out, "tables.json"), "w", encoding="utf-8") as f:
        json.dump(summary, f, ensure_ascii=False, indent=1)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    default_data = os.path.normpath(os.path.join(here, "..", "..", "shared", "data"))
    if not os.path.isdir(default_data):
        default_data = "/work/shared/data"
    parser = argparse.ArgumentParser(description="Realistic reference table texts")
    parser.add_argument("--out", required=True)
    parser.add_argument("--data", default=default_data)
    parser.add_argument("--beneficiaries", type=int, default=200)
    parser.add_argument("--procedures", type=int, default=0, help="only the first N TUSS codes (0: all)")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--stamps")
    args = parser.parse_args()
    if args.stamps is not None and len(args.stamps) != 24:
        parser.error("--stamps: 24 characters")
    try:
        make(args)
    except OSError as e:
        print("make_tables: %s" % e, file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
