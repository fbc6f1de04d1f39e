"""The window's layout as the end-to-end suites expect it: the client area and each control's
left, top, width and height at the design density of 120 pixels per inch."""

DESIGN_PPI = 120
CLIENT = (631, 766)
CONTROLS = {
    "StaticText_Polzahl": (304, 607, 26, 24),
    "EditPolzahl": (352, 606, 68, 25),
    "EditCom": (586, 607, 26, 25),
    "StaticText_COM": (536, 609, 41, 29),
}
# Where the window places its client area on the screen, at every density.
ORIGIN = (381, 243)


def scaled(value, ppi):
    """Nearest integer to value * ppi / 120, halves to even, in integers."""
    q, r = divmod(value * ppi, DESIGN_PPI)
    if 2 * r > DESIGN_PPI or (2 * r == DESIGN_PPI and q % 2):
        q += 1
    return q
