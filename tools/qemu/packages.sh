# The Debian packages that ./run and ./test need, and how they install what is missing
# (apt-get, through sudo when not root). Sourced by both.

VEXA_RUN_PACKAGES=(
    build-essential cmake ninja-build ccache g++ python3
    libfreetype-dev libpng-dev zlib1g-dev libagg-dev libbrotli-dev uthash-dev libbearssl-dev openssl
    qemu-system-x86 qemu-system-gui ovmf mtools dosfstools dnsmasq-base nginx
    python3-polib python3-yaml python3-fonttools librsvg2-bin fonts-wqy-microhei fonts-dejavu-core
)
VEXA_TEST_PACKAGES=(
    "${VEXA_RUN_PACKAGES[@]}"
    clang clang-14 libclang-rt-14-dev clang-format libgtest-dev python3-pytest imagemagick
    python3-pil libjpeg62-turbo-dev acpica-tools uefitool-cli tshark libpixman-1-dev
)

vexa_install_packages() {
    local missing=()
    local package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$package")
        fi
    done
    if [ ${#missing[@]} -eq 0 ]; then
        return 0
    fi
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        sudo=(sudo)
    fi
    echo "installing: ${missing[*]}" >&2
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}" >&2
}
