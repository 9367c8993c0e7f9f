"""Prints the cells of the first sheet of an .xlsx workbook as JSON.

One list per row, one [type, value] pair per cell, where type is openpyxl's
data type ("s" string, "n" number or empty, "f" formula, ...). With a second
argument "widths": the widths of the columns that set one instead, as
{"A": width, ...}.
Exit code 3 when openpyxl is missing.
"""
import json
import sys

try:
    import openpyxl
except ImportError:
    sys.exit(3)

sheet = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
if len(sys.argv) > 2 and sys.argv[2] == "widths":
    widths = {letter: dimension.width for letter, dimension in sheet.column_dimensions.items()
              if dimension.customWidth}
    print(json.dumps(widths))
    sys.exit(0)
rows = [[[cell.data_type, cell.value] for cell in row] for row in sheet.iter_rows()]
print(json.dumps(rows, default=str))
