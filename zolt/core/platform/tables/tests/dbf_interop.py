#!/usr/bin/python3
# dbf_interop.py - the independent side of the interoperability tests (python3-dbf).
#   dbf_interop.py dump <table.dbf>    one line per record: deletion mark, then the
#                                      fields as canonical text, separated by '|'
#   dbf_interop.py write <table.dbf>   writes the table the engine test expects
import datetime
import sys

import dbf


def canon(table, name, value):
    kind = table.field_info(name).field_type
    kind = chr(kind) if isinstance(kind, int) else str(kind)[0]
    if kind in ('C', 'M'):
        return (value or '').rstrip(' ').encode('cp852').hex()
    if kind == 'N':
        dec = table.field_info(name).decimal
        return '%.*f' % (dec, value or 0)
    if kind == 'D':
        return value.strftime('%Y%m%d') if value else ''
    if kind == 'L':
        return 'T' if value is True else 'F'
    return str(value)


def dump(path):
    t = dbf.Table(path, codepage='cp852')
    t.open(dbf.READ_ONLY)
    out = []
    for r in t:
        cells = ['*' if dbf.is_deleted(r) else ' ']
        cells += [canon(t, n, r[n]) for n in t.field_names]
        out.append('|'.join(cells))
    t.close()
    sys.stdout.write('\n'.join(out) + ('\n' if out else ''))


def write(path):
    t = dbf.Table(path, 'sifra C(10); naziv C(30); iznos N(12,2); datum D; ok L; opis M',
                  dbf_type='db3', codepage='cp852')
    t.open(dbf.READ_WRITE)
    rows = [
        ('A1', 'Čokolada šećer', -12.5, datetime.date(2026, 12, 14), True, 'Žuti\r\nđak ' + 'x' * 700),
        ('A2', 'ĆĐŠŽ čćđšž', 0, None, False, ''),
        ('A3', '', 99999999.99, datetime.date(1999, 1, 31), True, 'kratko'),
    ]
    for row in rows:
        t.append(row)
    dbf.delete(t[1])
    t.close()


if __name__ == '__main__':
    {'dump': dump, 'write': write}[sys.argv[1]](sys.argv[2])
