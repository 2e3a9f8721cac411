"""corvane-view's page from Python: the page builder of the compiled part, on a complex's text."""

import html as _html

from . import _corvane

# A notebook keeps every output it shows, so a page shown inline draws fewer points than a
# written page (corvane-view's default, _corvane._PAGE_POINTS).
INLINE_POINTS = 20000
# The most characters a page shown inline takes in the notebook: the viewer's script (about
# 0.6 MB), 20000 points (about 0.45 MB) and some 16 bytes per landmark, edge and triangle
# keep the page of a complex of up to about a million simplices below it.
INLINE_CHARACTERS = 24 << 20


class Page:
    """A self-contained page of a complex, the one ``corvane-view`` writes: it needs no
    network and names no local file. ``html`` is the whole document; in a notebook the page
    shows inline, in a frame of its own that cannot reach the notebook, when it takes at most
    24 MiB there (a note saying its size shows instead of a larger one)."""

    __slots__ = ("html",)

    def __init__(self, html: str) -> None:
        self.html = html

    def _repr_html_(self) -> str:
        frame = ('<iframe sandbox="allow-scripts" style="width: 100%; height: 540px; border: 0" '
                 f'srcdoc="{_html.escape(self.html, quote=True)}"></iframe>')
        if len(frame) <= INLINE_CHARACTERS:
            return frame
        return (f"<p>The page of this complex takes {len(frame) / (1 << 20):.1f} MiB, more than "
                f"the {INLINE_CHARACTERS >> 20} MiB a notebook output is given: "
                "<code>corvane.view(complex, path=...)</code> writes it to a file.</p>")

    def __repr__(self) -> str:
        return f"<corvane.Page of {len(self.html)} characters>"


def has_pages() -> bool:
    """Whether the module was built with the viewer's page script (its npm packages)."""
    return hasattr(_corvane, "_page")


def page_points() -> int:
    """The input points a written page draws at most, as corvane-view's default."""
    return _corvane._PAGE_POINTS


def require_pages() -> None:
    """RuntimeError when the module was built without the viewer's page script."""
    if not has_pages():
        raise RuntimeError("this build of corvane has no pages: it was built without the "
                           "viewer's npm packages (CORVANE_VIEW_DEPS=1 scripts/install-deps.sh)")


def page_html(text: bytes, title: str, points, limit: int, persistence) -> str:
    require_pages()
    return _corvane._page(text, title, points, int(limit), persistence)
