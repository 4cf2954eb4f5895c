#!/usr/bin/env bash
# Fetches the four embedded typefaces from the npm registry and copies them into
# Resources/fonts/ under the names the resource table uses. The build never runs
# this: the fonts are committed. Run it by hand only to re-check or refresh them.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dest="$repo/Resources/fonts"
version="0.4.2"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cd "$work"
npm pack --silent "@expo-google-fonts/montserrat@$version" "@expo-google-fonts/jost@$version" >/dev/null
mkdir montserrat jost
tar xzf "expo-google-fonts-montserrat-$version.tgz" -C montserrat
tar xzf "expo-google-fonts-jost-$version.tgz" -C jost

# source file | committed name | byte size | sha256
while read -r src name size sum; do
    actual_size="$(stat -c %s "$src")"
    if [[ "$actual_size" != "$size" ]]; then
        echo "$src: $actual_size bytes, expected $size" >&2
        exit 1
    fi
    echo "$sum  $src" | sha256sum --check --quiet
    cp "$src" "$dest/$name"
done <<LIST
montserrat/package/500Medium/Montserrat_500Medium.ttf MontserratMedium.ttf 330872 cd161cba3a3cdcf68ad721920fcd164c87e7b7cc9e6bad510278c3fa378d91d2
montserrat/package/300Light/Montserrat_300Light.ttf MontserratLight.ttf 330888 963d772c9c44b3c401b257d693ad26006fc7bd54215957d51356b40e36353f84
montserrat/package/700Bold/Montserrat_700Bold.ttf MontserratBold.ttf 335788 7fa93d7daa5c2f881a6727229c211782de6b76008fbd6346b3d7664e8fc83f43
jost/package/900Black/Jost_900Black.ttf JostBlack.ttf 61692 c5af309532d111a8107b68379034994af6f12ae148fee6bdb5bbc379f9e9fbd0
LIST

cp montserrat/package/LICENSE_FONT "$dest/OFL-Montserrat.txt"
cp jost/package/LICENSE_FONT "$dest/OFL-Jost.txt"
echo "Fonts written to $dest"
