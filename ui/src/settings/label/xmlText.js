// Control characters other than tab and line breaks, and lone surrogates,
// show nothing and would make the label image ill-formed XML: dropped.
export const tanpaKarakterXmlTerlarang = (text) =>
  String(text ?? '').replace(/[\u0000-\u0008\u000b\u000c\u000e-\u001f\ufffe\uffff]|\p{Cs}/gu, '')
