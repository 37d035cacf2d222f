#!/usr/bin/env python3
"""Thrust and power coefficient tables of the aircraft's propeller.

Blade-element momentum theory (axial inflow only, Prandtl tip loss) for a
three-blade propeller of constant geometric pitch: the blade angle quoted in
the tables is the one at 75 % radius. The blade section is a generic
cambered section: lift slope 0.9 * 2 pi per radian from a zero-lift angle of
-2 deg, a maximum lift coefficient of 1.3 with a drop after the stall,
profile drag 0.010 + 0.012 cl^2 growing towards a flat plate past the stall.

Prints the two <table> elements of engine/orvane-prop.xml, rows advance
ratio J, columns blade angle in degrees.
"""
import math

BLADES = 4
CHORD_R = 0.14          # blade chord / tip radius (constant chord)
HUB_R = 0.20            # blade root station / tip radius
STATIONS = 40
J_VALUES = [round(0.2 * i, 1) for i in range(0, 17)]      # 0 .. 3.2
PITCHES = [15, 20, 25, 30, 35, 40, 45, 50, 55, 60]


def section(alpha):
    """cl, cd of the blade section at angle of attack alpha (rad)."""
    a0 = math.radians(-2.0)
    slope = 0.9 * 2 * math.pi
    cl_lin = slope * (alpha - a0)
    stall = 1.3
    a_stall = a0 + stall / slope
    if alpha <= a_stall and alpha >= -a_stall + 2 * a0:
        cl = cl_lin
        cd = 0.010 + 0.012 * cl * cl
    else:
        # past the stall: lift falls to the flat-plate value, drag rises
        sign = 1 if alpha > 0 else -1
        over = abs(alpha) - abs(a_stall)
        plate = 1.1 * math.sin(2 * alpha)
        w = min(1.0, over / math.radians(8))
        cl = sign * stall * (1 - w) * 0.85 + plate * w + sign * stall * 0.15 * (1 - w)
        cd = 0.02 + 1.8 * math.sin(abs(alpha)) ** 2
    return cl, cd


def coefficients(J, beta75_deg):
    """CT, CP at advance ratio J for a blade angle at 75 % radius."""
    # Everything per unit of n*D: tip radius R = 0.5, rotation speed of a
    # station at radius r is pi * (2 r) ... in units of n D: omega r = 2 pi r.
    R = 0.5
    pitch = 2 * math.pi * 0.75 * R * math.tan(math.radians(beta75_deg))  # geometric pitch / D
    T = Q = 0.0
    dr = (R - HUB_R * R) / STATIONS
    for i in range(STATIONS):
        r = HUB_R * R + (i + 0.5) * dr
        beta = math.atan(pitch / (2 * math.pi * r))
        ut = 2 * math.pi * r           # tangential speed / (n D)
        c = CHORD_R * R
        # solve for the induced axial velocity vi (momentum = blade element)
        lo, hi = 0.0, 5.0
        for _ in range(60):
            vi = 0.5 * (lo + hi)
            ua = J + vi
            phi = math.atan2(ua, ut)
            f = (BLADES / 2) * (R - r) / (r * max(math.sin(phi), 1e-3))
            F = (2 / math.pi) * math.acos(min(1.0, math.exp(-f)))
            cl, cd = section(beta - phi)
            w2 = ua * ua + ut * ut
            dT_be = 0.5 * w2 * BLADES * c * (cl * math.cos(phi) - cd * math.sin(phi))
            dT_mom = 4 * math.pi * r * F * ua * vi
            if dT_be > dT_mom:
                lo = vi
            else:
                hi = vi
        ua = J + vi
        phi = math.atan2(ua, ut)
        cl, cd = section(beta - phi)
        w2 = ua * ua + ut * ut
        T += 0.5 * w2 * BLADES * c * (cl * math.cos(phi) - cd * math.sin(phi)) * dr
        Q += 0.5 * w2 * BLADES * c * (cl * math.sin(phi) + cd * math.cos(phi)) * r * dr
    # T / (rho n^2 D^4) with D = 1; P = 2 pi n Q -> CP = 2 pi Q
    return T, 2 * math.pi * Q


def table(name, index):
    lines = ['    <table name="%s" type="internal">' % name, "      <tableData>"]
    lines.append("               " + "".join("%8d" % p for p in PITCHES))
    for J in J_VALUES:
        row = [coefficients(J, p)[index] for p in PITCHES]
        lines.append("        %5.2f  " % J + "".join("%8.4f" % v for v in row))
    lines += ["      </tableData>", "    </table>"]
    return "\n".join(lines)


if __name__ == "__main__":
    print(table("C_THRUST", 0))
    print(table("C_POWER", 1))
