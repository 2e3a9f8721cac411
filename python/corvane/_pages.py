"""corvane-view's page from Python: the page builder of the compiled part, on a complex's text."""

import html as _html

from . import _corvane

# As corvane-view's --max-points: the input points a written page draws at most.
PAGE_POINTS = 200000
# A notebook keeps every output it shows, so a page shown inline draws fewer.
INLINE_POINTS = 20000


class Page:
    """A self-contained page of a complex, the one ``corvane-view`` writes: it needs no
    network and names no local file. ``html`` is the whole document; in a notebook the page
    shows inline, in a frame of its own that cannot reach the notebook."""

    __slots__ = ("html",)

    def __init__(self, html: str) -> None:
        self.html = html

    def _repr_html_(self) -> str:
        return ('<iframe sandbox="allow-scripts" style="width: 100%; height: 540px; border: 0" '
                f'srcdoc="{_html.escape(self.html, quote=True)}"></iframe>')

    def __repr__(self) -> str:
        return f"<corvane.Page of {len(self.html)} characters>"


def has_pages() -> bool:
    """Whether the module was built with the viewer's page script (its npm packages)."""
    return hasattr(_corvane, "_page")


def page_html(text: bytes, title: str, points, limit: int) -> str:
    if not has_pages():
        raise RuntimeError("this build of corvane has no pages: it was built without the "
                           "viewer's npm packages (CORVANE_VIEW_DEPS=1 scripts/install-deps.sh)")
    return _corvane._page(text, title, points, int(limit))
