# Drags a.v in a.v + b.v = 30 with b.v at least 5, in this process, then asks why a third
# formula cannot hold. Run it as PYTHONPATH=clients/python python3 examples/api/drag.py.
from zenkor_native import Refused, Solver

with Solver() as z:
    z.add("1 a.v 1 b.v = 30")
    z.add("1 b.v >= 5")
    print("new a.v:", z.new("a.v"))
    for x in (10, 40):
        print(f"drag a.v to {x}:", z.drag({"a.v": x}))
    print("a.v:", z.variables()["a.v"])
    z.add("1 b.v <= 2")
    try:
        z.new("a.v")
    except Refused as refused:
        print("refused:", refused.command)
        for formula in z.why():
            print("why:", formula)
