// The session's access token and the requests that carry it. The printed URL
// brings the token as "?token=…"; the page keeps it in this tab's session
// storage (never in a cookie, which every server on 127.0.0.1 would get) and
// drops it from the address, then sends it as "Authorization: Bearer" with
// every data request and in the WebSocket's URL.
const fromAddress = new URLSearchParams(location.search).get('token');
if (fromAddress) {
  sessionStorage.setItem('dovazodo-token', fromAddress);
  const url = new URL(location.href);
  url.searchParams.delete('token');
  history.replaceState(null, '', url.pathname + url.search + url.hash);
}
export const token = fromAddress || sessionStorage.getItem('dovazodo-token') || '';

export function socketUrl() {
  return `ws://${location.host}/ws?token=${encodeURIComponent(token)}`;
}

export function apiFetch(path, options = {}) {
  return fetch(path, { ...options, headers: { ...(options.headers || {}), Authorization: `Bearer ${token}` } });
}

// The requests of a layer's buffers: its faces (as the changes from the
// geometry version `from` the page holds, when it holds one) and colours.
export function geometryPath(layer, from = 0) {
  return `/api/geometry?layer=${encodeURIComponent(layer.id)}&v=${layer.geometryVersion}${from > 0 ? `&from=${from}` : ''}`;
}
export function valuesPath(layer) {
  return `/api/values?layer=${encodeURIComponent(layer.id)}&v=${layer.valuesVersion}`;
}

// Saves what a data request answers as a file.
export async function download(path, name) {
  const response = await apiFetch(path);
  if (!response.ok) throw new Error(`${path}: ${response.status} ${await response.text()}`);
  const url = URL.createObjectURL(await response.blob());
  const a = document.createElement('a');
  a.href = url; a.download = name;
  document.body.appendChild(a); a.click(); a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}
