// The page's own texts in the server's language. They are written in the
// page as the program's messages are, and shown so where the server's
// locale names no language; where its hello answer names one, the
// catalogue locale/LANGUAGE.json (built from po/LANGUAGE.po, its entries
// of the context "page") gives each text in that language.
let catalogue = {};

// Loads the catalogue of `language` ("" for the texts as written) and puts
// the page's static texts into it; a page folder without the catalogue
// keeps the texts as written.
export async function useLanguage(language) {
  if (!language) return;
  const response = await fetch(`/locale/${encodeURIComponent(language)}.json`);
  if (!response.ok) return;
  catalogue = await response.json();
  document.documentElement.lang = language;
  translatePage();
}

// `text` in the page's language, its %s (or %1$s) filled with `args`.
export function tr(text, ...args) {
  const format = catalogue[text] ?? text;
  let next = 0;
  return format.replace(/%(?:(\d+)\$)?s/g, (_, n) => String(args[n ? Number(n) - 1 : next++]));
}

const known = (text) => Object.prototype.hasOwnProperty.call(catalogue, text);
const whole = (text) => text.trim().replace(/\s+/g, ' ');

// Text nodes, titles and placeholders whose text is in the catalogue; an
// element marked data-tr is one text with its markup (a sentence around
// a <code>).
function translatePage() {
  document.title = tr(document.title);
  for (const element of document.querySelectorAll('[data-tr]')) {
    const text = whole(element.innerHTML);
    if (known(text)) element.innerHTML = catalogue[text];
  }
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const text = whole(node.nodeValue);
    if (known(text) && !node.parentElement.closest('[data-tr]')) node.nodeValue = node.nodeValue.replace(node.nodeValue.trim(), catalogue[text]);
  }
  for (const name of ['title', 'placeholder'])
    for (const element of document.querySelectorAll(`[${name}]`)) {
      const text = whole(element.getAttribute(name));
      if (known(text)) element.setAttribute(name, catalogue[text]);
    }
}
